// The payment status shown after a check-in: the student's standing in the class up to the
// current billing month. It has its own failure line; attendance is recorded either way.
import { useTranslate } from '../../i18n';
import { ChargeStatusBadges, OutstandingBadges, useStudentBilling, type MonthRow } from '../fees/billing';

/** Per currency, the balance of the months that have one; and how many months need an amount. */
export function outstanding(rows: readonly MonthRow[]): { balances: Record<string, number>; unknown: number } {
  const balances: Record<string, number> = {};
  let unknown = 0;
  for (const row of rows) {
    if (typeof row.currency === 'string' && row.currency !== '' && typeof row.balance_minor === 'number') {
      balances[row.currency] = (balances[row.currency] ?? 0) + row.balance_minor;
    }
    if (row.amount_required) unknown += 1;
  }
  return { balances, unknown };
}

export function PaymentStatus({ studentId, classId }: { studentId: string; classId: string }) {
  const translate = useTranslate();
  const { billing, loading } = useStudentBilling(studentId, '', '', 0);

  let body;
  if (loading) {
    body = <p className="loading-line">{translate('Loading payment status…')}</p>;
  } else if (billing === null || typeof billing.current_month !== 'string') {
    body = <p className="empty-line">{translate('Payment status unavailable. Attendance is recorded.')}</p>;
  } else {
    const current = billing.current_month;
    const rows = (billing.months ?? []).filter(
      (row) => row.class_id === classId && typeof row.month === 'string' && row.month <= current,
    );
    const now = rows.find((row) => row.month === current);
    const { balances, unknown } = outstanding(rows);
    body = (
      <>
        <h3>{translate('Class payment status')}</h3>
        <div className="badge-row">
          {now !== undefined && <ChargeStatusBadges row={now} />}
          <OutstandingBadges balances={balances} unknownMonths={unknown} />
        </div>
      </>
    );
  }
  return <div className="billing-checkin">{body}</div>;
}
