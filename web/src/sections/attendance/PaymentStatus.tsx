// The payment status shown after a check-in: the student's standing in the class up to the
// current billing month. It has its own failure line; attendance is recorded either way.
import { useEffect, useState } from 'react';
import { call } from '../../bridge/call';
import { useFormat } from '../../format/FormatProvider';
import { useTranslate } from '../../i18n';

interface MonthRow {
  class_id?: string;
  month?: string;
  status?: string;
  currency?: string | null;
  balance_minor?: number | null;
  discount_basis_points?: number | null;
  amount_required?: boolean | number;
  overdue?: boolean | number;
}

interface Billing {
  months?: MonthRow[];
  current_month?: string;
}

function yes(value: unknown): boolean {
  return value === true || value === 1;
}

function status_class(status: string): string {
  return `status-${status.toLowerCase().replaceAll(' ', '-')}`;
}

/** Per currency, the balance of the months that have one; and how many months need an amount. */
export function outstanding(rows: readonly MonthRow[]): { balances: Record<string, number>; unknown: number } {
  const balances: Record<string, number> = {};
  let unknown = 0;
  for (const row of rows) {
    if (typeof row.currency === 'string' && row.currency !== '' && typeof row.balance_minor === 'number') {
      balances[row.currency] = (balances[row.currency] ?? 0) + row.balance_minor;
    }
    if (yes(row.amount_required)) unknown += 1;
  }
  return { balances, unknown };
}

function ChargeBadges({ row }: { row: MonthRow }) {
  const translate = useTranslate();
  const status = row.status ?? '';
  const points = typeof row.discount_basis_points === 'number' ? row.discount_basis_points : 0;
  return (
    <>
      <span className={`badge payment-status ${status_class(status)}`}>{translate(status)}</span>
      {points !== 0 && <span className="badge">{`${translate('Discount (%)')}: ${points / 100}`}</span>}
      {yes(row.amount_required) && <span className="badge">{translate('Amount needed')}</span>}
      {yes(row.overdue) && <span className="badge overdue">{translate('Overdue')}</span>}
    </>
  );
}

export function PaymentStatus({ studentId, classId }: { studentId: string; classId: string }) {
  const translate = useTranslate();
  const format = useFormat();
  const [billing, setBilling] = useState<Billing | null>(null);
  const [loading, setLoading] = useState(true);

  useEffect(() => {
    let live = true;
    setLoading(true);
    call<Billing>('studentBilling', { studentId }).then(
      (answer) => {
        if (!live) return;
        setBilling(answer ?? null);
        setLoading(false);
      },
      () => {
        if (!live) return;
        setBilling(null);
        setLoading(false);
      },
    );
    return () => {
      live = false;
    };
  }, [studentId]);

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
          {now !== undefined && <ChargeBadges row={now} />}
          {Object.entries(balances).map(([currency, amount]) => (
            <span key={currency} className="badge">
              {`${translate('Outstanding')}: ${format.format_money(amount, currency)}`}
            </span>
          ))}
          {unknown > 0 && <span className="badge overdue">{`${translate('Months needing an amount')}: ${unknown}`}</span>}
        </div>
      </>
    );
  }
  return <div className="billing-checkin">{body}</div>;
}
