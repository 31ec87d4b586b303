// The two fee-changing dialogs of the billing view: an offer on one month and a new monthly fee
// for the student in a class from the next billing month.
import { useState, type FormEvent } from 'react';
import { call } from '../../bridge/call';
import { error_text } from '../../bridge/errors';
import { month_label, to_minor_units, useFormat } from '../../format';
import { useTranslate } from '../../i18n';
import { ErrorLine } from '../../ui/forms';
import { Popup } from '../../ui/dialogs';
import type { MonthRow } from './billing';
import { discount_basis_points, discount_text, fee_after_offer, next_month } from './feeMath';
import { CurrencySelect, useProposedCurrency } from './PaymentDialog';

export interface FeeOfferDialogProps {
  row: MonthRow;
  onClose: () => void;
  onSaved: () => void;
}

export function FeeOfferDialog({ row, onClose, onSaved }: FeeOfferDialogProps) {
  const translate = useTranslate();
  const format = useFormat();
  const feeKnown = row.amount_minor !== null;
  const [discount, setDiscount] = useState(() => discount_text(row.discount_basis_points));
  const [reason, setReason] = useState('');
  const [feeText, setFeeText] = useState('');
  const proposed = useProposedCurrency(row.currency);
  const [currency, setCurrency] = useState(proposed);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState('');

  const typedFee = !feeKnown && feeText.trim() !== '' ? to_minor_units(feeText, currency) : undefined;
  const base = row.original_amount_minor ?? row.amount_minor ?? (typedFee?.ok ? typedFee.value : undefined);
  const points = discount_basis_points(discount);
  const after = fee_after_offer(base, points);
  const belowPaid = after !== undefined && after < row.paid_minor;

  const close = () => {
    if (!saving) onClose();
  };

  const submit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    event.stopPropagation();
    if (saving || points === undefined || belowPaid) return;
    const input: Record<string, unknown> = {
      studentId: row.student_id,
      classId: row.class_id,
      month: row.month,
      discountBasisPoints: points,
      reason,
    };
    if (!feeKnown) {
      const parsed = to_minor_units(feeText, currency);
      if (!parsed.ok) {
        setError(translate(parsed.message));
        return;
      }
      input.monthlyFeeMinor = parsed.value;
      input.currency = currency;
    }
    setSaving(true);
    setError('');
    try {
      await call('applyFeeOffer', input);
      onSaved();
    } catch (failure) {
      setError(error_text(failure, translate));
    } finally {
      setSaving(false);
    }
  };

  const money = (amount: number) => format.format_money(amount, currency);

  return (
    <Popup title="Monthly fee offer" className="fee-form fee-offer-dialog" onClose={close}>
      <p className="payment-subject">
        {row.student_name} · {row.class_name} · {row.month}
      </p>
      <p className="field-note">{translate('This offer applies only to this student, class and month.')}</p>
      <form onSubmit={(event) => void submit(event)}>
        <label className="field">
          <span className="field-caption">{translate('Discount (%)')}</span>
          <input
            type="number"
            required
            min={0}
            max={100}
            step={0.01}
            value={discount}
            onChange={(event) => setDiscount(event.target.value)}
          />
        </label>
        {!feeKnown && (
          <>
            <label className="field">
              <span className="field-caption">{translate('Full monthly fee')}</span>
              <input required inputMode="decimal" autoComplete="off" value={feeText} onChange={(event) => setFeeText(event.target.value)} />
            </label>
            <CurrencySelect value={currency} onChange={setCurrency} />
          </>
        )}
        {after !== undefined && base !== undefined && currency !== '' && (
          <dl className="offer-preview">
            <div>
              <dt>{translate('Monthly fee')}</dt>
              <dd>{money(base)}</dd>
            </div>
            <div>
              <dt>{translate('Discount amount')}</dt>
              <dd>{money(base - after)}</dd>
            </div>
            <div>
              <dt>{translate('Fee after offer')}</dt>
              <dd>{money(after)}</dd>
            </div>
            <div>
              <dt>{translate('Already paid')}</dt>
              <dd>{money(row.paid_minor)}</dd>
            </div>
            <div>
              <dt>{translate('Remaining balance')}</dt>
              <dd>{money(Math.max(0, after - row.paid_minor))}</dd>
            </div>
          </dl>
        )}
        <label className="field">
          <span className="field-caption">{translate('Reason')}</span>
          <textarea rows={2} required maxLength={500} value={reason} onChange={(event) => setReason(event.target.value)} />
        </label>
        {belowPaid && (
          <p className="notice error" role="alert">
            {translate('An offer cannot reduce the fee below money already collected.')}
          </p>
        )}
        <ErrorLine message={error} />
        <div className="dialog-actions">
          <button type="submit" className="primary" disabled={saving || points === undefined || belowPaid}>
            {saving ? translate('Saving…') : translate('Apply offer')}
          </button>
        </div>
      </form>
    </Popup>
  );
}

export interface MonthlyFeeDialogProps {
  studentId: string;
  classId: string;
  /** The billing's current month; the new fee starts the month after. */
  month: string;
  currency: string;
  onClose: () => void;
  onSaved: () => void;
}

export function MonthlyFeeDialog({ studentId, classId, month, currency: given, onClose, onSaved }: MonthlyFeeDialogProps) {
  const translate = useTranslate();
  const format = useFormat();
  const effective = next_month(month);
  const [feeText, setFeeText] = useState('');
  const [currency, setCurrency] = useState(given);
  const [reason, setReason] = useState('');
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState('');

  const close = () => {
    if (!saving) onClose();
  };

  const submit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    event.stopPropagation();
    if (saving) return;
    setError('');
    const parsed = to_minor_units(feeText, currency);
    if (!parsed.ok) {
      setError(translate(parsed.message));
      return;
    }
    setSaving(true);
    try {
      await call('setStudentFee', { studentId, classId, month: effective, amountMinor: parsed.value, currency, reason });
      onSaved();
    } catch (failure) {
      setError(error_text(failure, translate));
    } finally {
      setSaving(false);
    }
  };

  return (
    <Popup title="Set monthly fee" className="fee-form monthly-fee-dialog" onClose={close}>
      <p className="field-note">
        {translate('Fee changes apply from next month.')}{' '}
        <strong className="effective-month">{month_label(effective, format.locale, 'billing')}</strong>
      </p>
      <form onSubmit={(event) => void submit(event)}>
        <label className="field">
          <span className="field-caption">{translate('Monthly fee')}</span>
          <input required inputMode="decimal" autoComplete="off" value={feeText} onChange={(event) => setFeeText(event.target.value)} />
        </label>
        <CurrencySelect value={currency} onChange={setCurrency} />
        <label className="field">
          <span className="field-caption">{translate('Reason')}</span>
          <textarea rows={2} required maxLength={500} value={reason} onChange={(event) => setReason(event.target.value)} />
        </label>
        <p className="field-note">{translate('Current and paid months keep their original fee.')}</p>
        <ErrorLine message={error} />
        <div className="dialog-actions">
          <button type="submit" className="primary" disabled={saving}>
            {translate('Save')}
          </button>
        </div>
      </form>
    </Popup>
  );
}
