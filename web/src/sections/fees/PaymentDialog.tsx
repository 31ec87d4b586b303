// Records one payment of one month: the entries, a confirmation step, and only then the call.
// The request id is drawn when the dialog opens and kept across retries of the same payment,
// so a reply lost on the way can be retried without recording the money twice.
import { useRef, useState, type FormEvent } from 'react';
import { call } from '../../bridge/call';
import { error_text } from '../../bridge/errors';
import type { Row } from '../../page/types';
import {
  computer_zone,
  institute_zone,
  minor_units_to_text,
  to_minor_units,
  today_in_zone,
  useFormat,
} from '../../format';
import { default_currency } from '../../format/phone';
import { browser_language, useTranslate } from '../../i18n';
import { Popup } from '../../ui/dialogs';
import { CurrencyOptions, TranslatedOptions } from '../../ui/forms';
import { DatePicker, OptionalMark } from '../../ui/pickers';
import { useInstituteCountry } from '../../ui/InstituteCountry';
import type { MonthRow } from './billing';
import { new_request_id, payment_fits, pending_payment } from './feeMath';

const METHODS = ['cash', 'bank', 'other'] as const;

export interface PaymentDialogProps {
  row: MonthRow;
  isOwner: boolean;
  /** The month is earlier than the billing start month. */
  historical: boolean;
  /** The billing time zone; the institute's zone when empty. */
  zone: string;
  onConfigured: () => void;
  onClose: () => void;
  onSaved: (receipt: Row) => void;
  /** A send failed or was refused: what is stored may differ from what the host shows. */
  onSendFailed?: () => void;
}

/** Shown when a payment's reply never arrived: the core may have stored it all the same. */
export const PAYMENT_REPLY_LOST_TEXT =
  'The connection was lost. The payment may have been recorded: the billing has been read again, check it before paying again.';

/** The currency proposed for a month whose fee is not known yet. */
export function useProposedCurrency(given: string | null | undefined): string {
  const country = useInstituteCountry();
  if (given !== null && given !== undefined && given !== '') return given;
  return default_currency(country, computer_zone(), browser_language());
}

/** The "Currency" select of the fee dialogs: "Choose currency" and every code of the digits table. */
export function CurrencySelect({ value, onChange }: { value: string; onChange: (value: string) => void }) {
  const translate = useTranslate();
  return (
    <label className="field">
      <span className="field-caption">{translate('Currency')}</span>
      <select required value={value} onChange={(event) => onChange(event.target.value)}>
        <CurrencyOptions />
      </select>
    </label>
  );
}

export function PaymentDialog({ row, isOwner, historical, zone, onConfigured, onClose, onSaved, onSendFailed }: PaymentDialogProps) {
  const translate = useTranslate();
  const format = useFormat();
  const feeKnown = row.amount_minor !== null;
  const proposed = useProposedCurrency(row.currency);
  const today = today_in_zone(zone !== '' ? zone : institute_zone({ timeZone: format.context.timeZone }));
  const startText = (amount: number) => minor_units_to_text(amount, row.currency ?? '');

  const [currency, setCurrency] = useState(proposed);
  const [feeText, setFeeText] = useState(feeKnown ? startText(row.amount_minor as number) : '');
  const [payingEdited, setPayingEdited] = useState(false);
  const [payingText, setPayingText] = useState(feeKnown ? startText((row.amount_minor as number) - row.paid_minor) : '');
  const [method, setMethod] = useState<string>('cash');
  const [reference, setReference] = useState('');
  const [receivedOn, setReceivedOn] = useState(today);
  const [reason, setReason] = useState('');
  const [detailsOpen, setDetailsOpen] = useState(historical);
  const [pending, setPending] = useState<Record<string, unknown> | null>(null);
  const [error, setError] = useState('');
  const [saving, setSaving] = useState(false);
  const [requestId, setRequestId] = useState(new_request_id);
  const sending = useRef(false);
  // Once a send of this request has failed, the page cannot know whether the core stored it.
  const sendFailed = useRef(false);

  const shownCurrency = feeKnown ? (row.currency ?? '') : currency;
  const freeMonth = !feeKnown && feeText.trim() !== '' && Number(feeText.trim()) === 0;
  const reasonRequired = isOwner && (historical || receivedOn !== today);

  const close = () => {
    if (!saving) onClose();
  };

  const review = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    event.stopPropagation();
    if (saving) return;
    setError('');
    let fee: number;
    if (feeKnown) {
      fee = row.amount_minor as number;
    } else {
      const parsed = to_minor_units(feeText, currency);
      if (!parsed.ok) {
        setError(translate(parsed.message));
        return;
      }
      fee = parsed.value;
    }
    const paying = to_minor_units(payingText, shownCurrency);
    if (!paying.ok) {
      setError(translate(paying.message));
      return;
    }
    if (!feeKnown && fee === 0 && paying.value === 0) {
      setSaving(true);
      try {
        await call('setStudentFee', {
          studentId: row.student_id,
          classId: row.class_id,
          month: row.month,
          amountMinor: 0,
          currency,
          reason,
        });
        onConfigured();
      } catch (failure) {
        setError(error_text(failure, translate));
      } finally {
        setSaving(false);
      }
      return;
    }
    if (!payment_fits(paying.value, fee, row.paid_minor)) {
      setError(translate('Payment must be positive and cannot exceed the balance.'));
      return;
    }
    // Checked here rather than by the browser: the field may sit in the folded details group.
    if (reasonRequired && reason.trim() === '') {
      setDetailsOpen(true);
      setError(translate('Reason is required.'));
      return;
    }
    setPending(
      pending_payment(
        row,
        { requestId, currency, monthlyFeeMinor: fee, amountMinor: paying.value, method, reference, receivedOn, reason },
        isOwner,
      ),
    );
  };

  const back = () => {
    setPending(null);
    setError('');
    // A request whose reply never came may already be stored: keeping its id means a changed
    // payment is refused as already used and the same payment answers the stored receipt,
    // instead of the money being recorded a second time.
    if (!sendFailed.current) setRequestId(new_request_id());
  };

  const confirm = async () => {
    if (pending === null || sending.current) return;
    sending.current = true;
    setSaving(true);
    setError('');
    try {
      const receipt = await call<Row>('recordMonthlyPayment', pending);
      onSaved(receipt);
    } catch (failure) {
      sendFailed.current = true;
      // The core answers a refusal as its own text; anything else is the way there failing, and
      // then the payment may be stored even though no receipt came back.
      setError(typeof failure === 'string' ? error_text(failure, translate) : translate(PAYMENT_REPLY_LOST_TEXT));
      onSendFailed?.();
    } finally {
      sending.current = false;
      setSaving(false);
    }
  };

  const heading = (
    <>
      <p className="payment-subject">
        {row.student_name} · {row.class_name} · {row.month}
      </p>
      <p className="payment-outstanding">
        {translate('Outstanding')}:{' '}
        <strong>
          {feeKnown
            ? format.format_money((row.amount_minor as number) - row.paid_minor, shownCurrency)
            : translate('Amount needed')}
        </strong>
      </p>
    </>
  );

  const errorLine =
    error !== '' ? (
      <p className="notice error" role="alert">
        {error}
      </p>
    ) : null;

  if (pending !== null) {
    return (
      <Popup title="Record payment" className="payment-dialog" onClose={close}>
        {heading}
        {errorLine}
        <section className="payment-confirmation">
          <h4>{translate('Confirm payment')}</h4>
          <p className="payment-summary">
            <strong>{format.format_money(pending.amountMinor as number, shownCurrency)}</strong> ·{' '}
            {translate(pending.method as string)} · {format.format_date(receivedOn)}
          </p>
          {reference !== '' && <p className="payment-reference">{reference}</p>}
          <div className="dialog-actions">
            <button type="button" className="secondary" disabled={saving} onClick={back}>
              {translate('Back')}
            </button>
            <button
              type="button"
              className="primary"
              disabled={saving}
              // The step opens on its action; Enter there does not press it (below), so a second
              // Enter after the review never pays.
              data-initial-focus=""
              onClick={() => void confirm()}
              onKeyDown={(event) => {
                // Money moves only on a deliberate press, never on a stray Enter.
                if (event.key === 'Enter') event.preventDefault();
              }}
            >
              {saving ? translate('Saving…') : translate('Confirm payment')}
            </button>
          </div>
        </section>
      </Popup>
    );
  }

  return (
    <Popup title="Record payment" className="payment-dialog" onClose={close}>
      {heading}
      {errorLine}
      <form className="payment-form" onSubmit={(event) => void review(event)}>
        {!feeKnown && (
          <>
            <label className="field">
              <span className="field-caption">{translate('Full monthly fee')}</span>
              <input
                required
                inputMode="decimal"
                autoComplete="off"
                value={feeText}
                onChange={(event) => {
                  setFeeText(event.target.value);
                  if (!payingEdited) setPayingText(event.target.value);
                }}
              />
            </label>
            <CurrencySelect value={currency} onChange={setCurrency} />
            <p className="field-note">{translate('This fee will be reused for this student and class from the selected month.')}</p>
          </>
        )}
        <label className="field">
          <span className="field-caption">{translate('Paying now')}</span>
          <input
            required
            inputMode="decimal"
            autoComplete="off"
            value={payingText}
            onChange={(event) => {
              setPayingText(event.target.value);
              setPayingEdited(true);
            }}
          />
        </label>
        <label className="field">
          <span className="field-caption">{translate('Method')}</span>
          <select value={method} onChange={(event) => setMethod(event.target.value)}>
            <TranslatedOptions values={METHODS} />
          </select>
        </label>
        <details
          className="payment-details"
          open={detailsOpen}
          onToggle={(event) => setDetailsOpen(event.currentTarget.open)}
        >
          <summary>{translate('Payment details (optional)')}</summary>
          <label className="field">
            <span className="field-caption">
              {translate('Reference')}
              <OptionalMark />
            </span>
            <input maxLength={200} autoComplete="off" value={reference} onChange={(event) => setReference(event.target.value)} />
          </label>
          {isOwner && (
            <>
              <DatePicker label="Received on" value={receivedOn} onChange={setReceivedOn} latest={today} />
              <label className="field">
                <span className="field-caption">
                  {translate('Reason')}
                  {!reasonRequired && <OptionalMark />}
                </span>
                <textarea
                  rows={2}
                  maxLength={500}
                  aria-required={reasonRequired}
                  value={reason}
                  onChange={(event) => setReason(event.target.value)}
                />
              </label>
            </>
          )}
        </details>
        <div className="dialog-actions">
          <button type="submit" className="primary" disabled={saving}>
            {freeMonth ? translate('Save monthly fee') : translate('Review payment')}
          </button>
        </div>
      </form>
    </Popup>
  );
}
