// The pieces of fee billing that several screens share: the student billing loader, the charge
// status badges of one month and the outstanding badges of a student.
import { useLayoutEffect, useRef, useState } from 'react';
import { call } from '../../bridge/call';
import { failure_text } from '../../bridge/errors';
import { useFormat } from '../../format';
import { useTranslate } from '../../i18n';
import { status_class } from './feeMath';

/** One student, one class, one month, as studentBilling and billingDues answer it. */
export interface MonthRow {
  id: string | null;
  student_id: string;
  class_id: string;
  student_name: string;
  class_name: string;
  month: string;
  status: string;
  amount_minor: number | null;
  paid_minor: number;
  balance_minor: number | null;
  currency: string | null;
  amount_required: boolean;
  overdue: boolean;
  discount_basis_points: number | null;
  original_amount_minor: number | null;
}

export interface BillingClass {
  id: string;
  name: string;
  fee_currency?: string | null;
  active: number;
}

/** The studentBilling reply. */
export interface StudentBilling {
  time_zone: string;
  current_month: string;
  start_month: string;
  classes: BillingClass[];
  months: MonthRow[];
  balances: Record<string, number>;
  unknown_months: number;
}

export interface StudentBillingState {
  billing: StudentBilling | null;
  error: string;
  loading: boolean;
}

/**
 * Loads a student's billing whenever the student, class, month or refresh counter changes.
 * The last answer stays while the next one loads; an answer to inputs that have since changed,
 * or that arrives after the screen went away, is dropped.
 */
export function useStudentBilling(studentId: string, classId: string, month: string, refresh: number): StudentBillingState {
  const [billing, setBilling] = useState<StudentBilling | null>(null);
  const [error, setError] = useState('');
  const [loading, setLoading] = useState(true);
  const latest = useRef(0);

  // Asked for while the student is drawn, not after the frame that shows it: a card scan's
  // billing then follows the look-up at once.
  useLayoutEffect(() => {
    const ticket = latest.current + 1;
    latest.current = ticket;
    setLoading(true);
    setError('');
    const input: Record<string, string> = { studentId };
    if (classId !== '') input.classId = classId;
    if (month !== '') input.month = month;
    call<StudentBilling>('studentBilling', input).then(
      (answer) => {
        if (latest.current === ticket) setBilling(answer);
      },
      (failure: unknown) => {
        if (latest.current === ticket) setError(failure_text(failure));
      },
    ).finally(() => {
      if (latest.current === ticket) setLoading(false);
    });
    return () => {
      // A newer request or the end of the screen makes this answer stale.
      if (latest.current === ticket) latest.current = ticket + 1;
    };
  }, [studentId, classId, month, refresh]);

  return { billing, error, loading };
}

/** The status of a month with its offer, missing-amount and overdue marks. */
export function ChargeStatusBadges({ row }: { row: MonthRow }) {
  const translate = useTranslate();
  const format = useFormat();
  const points = row.discount_basis_points ?? 0;
  return (
    <span className="charge-badges">
      <span className={`badge payment-status ${status_class(row.status)}`}>{translate(row.status)}</span>
      {points !== 0 && (
        <span className="badge discount-badge">
          {translate('Discount (%)')}: {format.format_number(points / 100)}
        </span>
      )}
      {row.amount_required && <span className="badge amount-needed">{translate('Amount needed')}</span>}
      {row.overdue && <span className="badge overdue">{translate('Overdue')}</span>}
    </span>
  );
}

/** What a student still owes, per currency, and how many months still need an amount. */
export function OutstandingBadges({ balances, unknownMonths }: { balances: Record<string, number>; unknownMonths: number }) {
  const translate = useTranslate();
  const format = useFormat();
  return (
    <div className="outstanding-badges">
      {Object.entries(balances).map(([currency, amount]) => (
        <span key={currency} className="badge outstanding">
          {translate('Outstanding')}: {format.format_money(amount, currency)}
        </span>
      ))}
      {unknownMonths > 0 && (
        <span className="badge overdue">
          {translate('Months needing an amount')}: {format.format_number(unknownMonths)}
        </span>
      )}
    </div>
  );
}

/** An amount of a month in its currency, or "Amount needed" when either is missing. */
export function MoneyOrNeeded({ amount, currency }: { amount: number | null | undefined; currency: string | null | undefined }) {
  const translate = useTranslate();
  const format = useFormat();
  if (amount === null || amount === undefined || currency === null || currency === undefined || currency === '') {
    return <>{translate('Amount needed')}</>;
  }
  return <>{format.format_money(amount, currency)}</>;
}
