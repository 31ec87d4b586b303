// One student's billing, one class and one month at a time: what is due, what is paid, the
// balance, and the payment, offer and monthly fee dialogs. The collection desk and the student
// details dialog both show it.
import { useEffect, useRef, useState } from 'react';
import type { Row } from '../../page/types';
import { institute_today, month_label, useFormat } from '../../format';
import { useTranslate } from '../../i18n';
import { MonthPicker } from '../../ui/pickers';
import { useListPager } from '../records/directory';
import { ReceiptDialog } from '../receipts/ReceiptDialog';
import { ChargeStatusBadges, MoneyOrNeeded, OutstandingBadges, useStudentBilling, type MonthRow } from './billing';
import { FeeLedger } from './FeeLedger';
import { FeeOfferDialog, MonthlyFeeDialog } from './FeeDialogs';
import { PaymentDialog } from './PaymentDialog';
import './fees.css';

export interface BillingCollectionViewProps {
  studentId: string;
  isOwner: boolean;
  presetClass?: string;
  presetMonth?: string;
  /** Raised by the host when billing may have changed elsewhere (a payment in another dialog). */
  reload?: number;
}

type OpenDialog =
  | { kind: 'payment'; row: MonthRow }
  | { kind: 'receipt'; receipt: Row }
  | { kind: 'offer'; row: MonthRow }
  | { kind: 'fee' }
  | null;

export function BillingCollectionView({
  studentId,
  isOwner,
  presetClass = '',
  presetMonth = '',
  reload = 0,
}: BillingCollectionViewProps) {
  const translate = useTranslate();
  const format = useFormat();
  const [classId, setClassId] = useState(presetClass);
  const [month, setMonth] = useState(() =>
    presetMonth !== '' ? presetMonth : institute_today({ timeZone: format.context.timeZone }).slice(0, 7),
  );
  const [refresh, setRefresh] = useState(0);
  const [dialog, setDialog] = useState<OpenDialog>(null);
  const [showHistory, setShowHistory] = useState(false);
  const [receiptNumber, setReceiptNumber] = useState('');
  const { billing, error, loading } = useStudentBilling(studentId, classId, month, refresh + reload);

  // The billing zone's month may differ from the institute zone's: until the user has chosen
  // anything, the first answer decides which month is shown.
  const adopted = useRef(false);
  useEffect(() => {
    if (billing === null || adopted.current) return;
    adopted.current = true;
    if (presetMonth === '' && refresh === 0 && classId === '' && billing.current_month !== month) {
      setMonth(billing.current_month);
    }
  }, [billing, presetMonth, refresh, classId, month]);

  const bump = () => setRefresh((value) => value + 1);
  const overdue = billing === null || classId === '' ? [] : billing.months.filter((m) => m.class_id === classId && m.overdue);
  const overduePager = useListPager(overdue, 'overdue-months', `${classId}|${month}`);

  if (billing === null) {
    return (
      <div className="billing-view">
        {error !== '' ? <LoadError text={error} onRetry={bump} /> : <p className="loading-line">{translate('Loading…')}</p>}
      </div>
    );
  }

  const row = classId === '' ? undefined : billing.months.find((m) => m.class_id === classId && m.month === month);

  let body;
  if (classId === '') {
    body = <p className="empty-line">{translate('Select an enrolled class to record payment.')}</p>;
  } else if (loading) {
    body = <p className="loading-line">{translate('Loading…')}</p>;
  } else if (row !== undefined) {
    const feeKnown = row.amount_minor !== null;
    const canPay = row.status !== 'Cancelled' && (!feeKnown || (row.balance_minor ?? 0) > 0);
    const canOffer = !['Cancelled', 'Paid', 'Waived'].includes(row.status);
    body = (
      <article className="month-card">
        <div className="month-card-heading">
          <h3>{month_label(month, format.locale, 'billing')}</h3>
          <ChargeStatusBadges row={row} />
        </div>
        <dl className="month-amounts">
          <div>
            <dt>{translate('Monthly fee')}</dt>
            <dd>
              <MoneyOrNeeded amount={row.amount_minor} currency={row.currency} />
            </dd>
          </div>
          <div>
            <dt>{translate('Already paid')}</dt>
            <dd>
              <MoneyOrNeeded amount={feeKnown ? row.paid_minor : null} currency={row.currency} />
            </dd>
          </div>
          <div>
            <dt>{translate('Remaining balance')}</dt>
            <dd>
              <MoneyOrNeeded amount={row.balance_minor} currency={row.currency} />
            </dd>
          </div>
        </dl>
        {!feeKnown && (
          <p className="field-note">
            {translate('Enter the full monthly fee when recording payment. It will be saved for this student and class.')}
          </p>
        )}
        <div className="month-actions">
          {canPay && (
            <button
              type="button"
              className="primary"
              onClick={() => {
                setReceiptNumber('');
                setDialog({ kind: 'payment', row });
              }}
            >
              {translate('Make payment')}
            </button>
          )}
          {canOffer && (
            <button type="button" className="secondary" onClick={() => setDialog({ kind: 'offer', row })}>
              {translate('Apply discount')}
            </button>
          )}
          {isOwner && (
            <button type="button" className="secondary" onClick={() => setDialog({ kind: 'fee' })}>
              {translate('Set monthly fee')}
            </button>
          )}
        </div>
      </article>
    );
  } else {
    body = <p className="empty-line">{translate('This month is outside the enrollment period.')}</p>;
  }

  return (
    <div className="billing-view">
      {error !== '' && <LoadError text={error} onRetry={bump} />}
      <OutstandingBadges balances={billing.balances} unknownMonths={billing.unknown_months} />
      <div className="billing-choice">
        <label className="field">
          <span className="field-caption">{translate('Select class')}</span>
          <select value={classId} onChange={(event) => setClassId(event.target.value)}>
            <option value="">{translate('Choose a class')}</option>
            {billing.classes.map((item) => (
              <option key={item.id} value={item.id}>
                {item.active === 1 ? item.name : `${item.name} · ${translate('Withdrawn')}`}
              </option>
            ))}
          </select>
        </label>
        <MonthPicker value={month} onChange={setMonth} />
      </div>
      {receiptNumber !== '' && (
        <p className="notice receipt-saved" role="status">
          {translate('Receipt no.')}: <strong>{receiptNumber}</strong>
        </p>
      )}
      {body}
      {overdue.length > 0 && (
        <section className="overdue-months">
          <h4>{translate('Previous unpaid months')}</h4>
          <ul>
            {overduePager.items.map((item) => (
              <li key={item.month}>
                <button type="button" className="overdue-month" onClick={() => setMonth(item.month)}>
                  <span>{month_label(item.month, format.locale, 'billing')}</span>
                  <span>
                    <MoneyOrNeeded amount={item.balance_minor} currency={item.currency} />
                  </span>
                  <span className="badge overdue">{translate('Overdue')}</span>
                </button>
              </li>
            ))}
          </ul>
          {overduePager.bar}
        </section>
      )}
      <button type="button" className="text-button history-toggle" onClick={() => setShowHistory((shown) => !shown)}>
        {translate(showHistory ? 'Hide history' : 'Payment history')}
      </button>
      {showHistory && <FeeLedger key={refresh} studentId={studentId} />}
      {dialog?.kind === 'payment' && (
        <PaymentDialog
          row={dialog.row}
          isOwner={isOwner}
          historical={dialog.row.month < billing.start_month}
          zone={billing.time_zone}
          onClose={() => setDialog(null)}
          onConfigured={() => {
            setDialog(null);
            bump();
          }}
          onSaved={(receipt) => {
            setReceiptNumber(typeof receipt.receipt_number === 'string' ? receipt.receipt_number : '');
            setDialog({ kind: 'receipt', receipt });
            bump();
          }}
          // A refused or unanswered payment may still have been stored by an earlier send of the
          // same request: the month card behind the dialog shows what the core holds.
          onSendFailed={bump}
        />
      )}
      {dialog?.kind === 'receipt' && <ReceiptDialog receipt={dialog.receipt} onClose={() => setDialog(null)} />}
      {dialog?.kind === 'offer' && (
        <FeeOfferDialog
          row={dialog.row}
          onClose={() => setDialog(null)}
          onSaved={() => {
            setDialog(null);
            bump();
          }}
        />
      )}
      {dialog?.kind === 'fee' && (
        <MonthlyFeeDialog
          studentId={studentId}
          classId={classId}
          month={billing.current_month}
          currency={row?.currency ?? ''}
          onClose={() => setDialog(null)}
          onSaved={() => {
            setDialog(null);
            bump();
          }}
        />
      )}
    </div>
  );
}

function LoadError({ text, onRetry }: { text: string; onRetry: () => void }) {
  const translate = useTranslate();
  return (
    <div className="notice error load-error" role="alert">
      <span>{text}</span>
      <button type="button" className="secondary" onClick={onRetry}>
        {translate('Retry')}
      </button>
    </div>
  );
}
