// The arithmetic and small decisions of the fee screens, kept apart from the screens so that
// every rounding and every refusal can be checked on its own.

/** The status of a month or charge, as the native side and the fee ledger name it. */
export type ChargeStatus = 'Unpaid' | 'Partially paid' | 'Paid' | 'Waived' | 'Cancelled';

/** The badge class of a status: "Partially paid" → "status-partially-paid". */
export function status_class(status: string): string {
  return `status-${status.toLowerCase().replaceAll(' ', '-')}`;
}

/** The month after a YYYY-MM month; December rolls over into January of the next year. */
export function next_month(month: string): string {
  const match = /^(\d{4})-(\d{2})$/.exec(month);
  if (match === null) return month;
  const year = Number(match[1]);
  const number = Number(match[2]);
  return number >= 12
    ? `${String(year + 1).padStart(4, '0')}-01`
    : `${match[1]}-${String(number + 1).padStart(2, '0')}`;
}

const DISCOUNT_TEXT = /^(\d{1,3})(?:\.(\d{1,2}))?$/;

/**
 * A typed discount percentage as basis points (hundredths of a percent): one to three digits,
 * an optional point with one or two decimals, at most 100. Worked out on the digits, so 33.33
 * is exactly 3,333 points. Undefined for anything else.
 */
export function discount_basis_points(text: string): number | undefined {
  const match = DISCOUNT_TEXT.exec(text.trim());
  if (match === null) return undefined;
  const points = Number(match[1]) * 100 + Number((match[2] ?? '').padEnd(2, '0'));
  return points <= 10_000 ? points : undefined;
}

/** Basis points written back as the percentage text the offer field starts with (3333 → "33.33"). */
export function discount_text(points: number | null | undefined): string {
  if (points === null || points === undefined || !Number.isSafeInteger(points) || points <= 0) return '0';
  const whole = Math.trunc(points / 100);
  const fraction = points % 100;
  if (fraction === 0) return String(whole);
  return `${whole}.${String(fraction).padStart(2, '0').replace(/0$/, '')}`;
}

/**
 * The fee after an offer, rounded up to the next minor unit, in exact integer arithmetic:
 * (base × (10,000 − points) + 9,999) div 10,000. Undefined when the base or points are unknown.
 */
export function fee_after_offer(base: number | null | undefined, points: number | undefined): number | undefined {
  if (base === null || base === undefined || points === undefined) return undefined;
  if (!Number.isSafeInteger(base) || base < 0 || points < 0 || points > 10_000) return undefined;
  const after = (BigInt(base) * BigInt(10_000 - points) + 9_999n) / 10_000n;
  return Number(after);
}

/** The ledger's status of a charge row: cancelled, waived (fee 0), unpaid, partly paid or paid. */
export function ledger_status(charge: { cancelled?: unknown; amount_minor?: unknown; paid_minor?: unknown }): ChargeStatus {
  if (charge.cancelled === 1 || charge.cancelled === true) return 'Cancelled';
  const fee = typeof charge.amount_minor === 'number' ? charge.amount_minor : 0;
  const paid = typeof charge.paid_minor === 'number' ? charge.paid_minor : 0;
  if (fee === 0) return 'Waived';
  if (paid <= 0) return 'Unpaid';
  if (paid < fee) return 'Partially paid';
  return 'Paid';
}

/** A new random version-4 UUID for a payment request. */
export function new_request_id(): string {
  if (typeof crypto.randomUUID === 'function') return crypto.randomUUID();
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  bytes[6] = (bytes[6] & 0x0f) | 0x40;
  bytes[8] = (bytes[8] & 0x3f) | 0x80;
  const hex = Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

/** What the payment dialog was opened with: the month row's fields it reads. */
export interface PaymentRow {
  student_id: string;
  class_id: string;
  month: string;
  amount_minor: number | null;
  paid_minor: number;
}

/** The entries of the payment dialog that become a payment. */
export interface PaymentEntries {
  requestId: string;
  currency: string;
  /** Parsed full monthly fee; only used when the row's fee is not known. */
  monthlyFeeMinor: number;
  amountMinor: number;
  method: string;
  reference: string;
  receivedOn: string;
  reason: string;
}

/** The object sent to recordMonthlyPayment, with only the keys the role and the row call for. */
export function pending_payment(row: PaymentRow, entries: PaymentEntries, isOwner: boolean): Record<string, unknown> {
  const payment: Record<string, unknown> = {
    studentId: row.student_id,
    classId: row.class_id,
    month: row.month,
  };
  if (row.amount_minor === null) {
    payment.monthlyFeeMinor = entries.monthlyFeeMinor;
    payment.currency = entries.currency;
  }
  payment.requestId = entries.requestId;
  payment.amountMinor = entries.amountMinor;
  payment.method = entries.method;
  payment.reference = entries.reference;
  if (isOwner) {
    payment.receivedOn = entries.receivedOn;
    payment.reason = entries.reason;
  }
  return payment;
}

/** Whether a paying-now amount fits: at least one minor unit and at most the fee minus what is paid. */
export function payment_fits(amount: number, fee: number, paid: number): boolean {
  return amount > 0 && amount <= fee - paid;
}
