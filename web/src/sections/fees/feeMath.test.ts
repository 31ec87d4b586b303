import { describe, expect, it } from 'vitest';
import {
  discount_basis_points,
  discount_text,
  fee_after_offer,
  ledger_status,
  new_request_id,
  next_month,
  payment_fits,
  pending_payment,
  status_class,
} from './feeMath';

describe('offers', () => {
  it.each([
    ['33.33', 3333],
    ['50', 5000],
    ['100', 10000],
    ['100.00', 10000],
    ['0', 0],
    ['0.5', 50],
    ['12.05', 1205],
    [' 7 ', 700],
    ['100.5', undefined],
    ['1000', undefined],
    ['101', undefined],
    ['33.333', undefined],
    ['-5', undefined],
    ['1e2', undefined],
    ['.5', undefined],
    ['', undefined],
  ])('reads the discount %j as %j basis points', (text, points) => {
    expect(discount_basis_points(text)).toBe(points);
  });

  it.each([
    [10_000, 3333, 6667],
    [10_000, 10_000, 0],
    [10_000, 0, 10_000],
    [999, 5000, 500],
    [1, 1, 1],
    // Near the largest amount the system stores the product passes 2^53; it must stay exact.
    [999_999_999_999, 1, 999_900_000_000],
  ])('a fee of %j less %j points is %j, rounded up', (base, points, after) => {
    expect(fee_after_offer(base, points)).toBe(after);
  });

  it('knows no fee after an offer without a base or valid points', () => {
    expect(fee_after_offer(null, 500)).toBeUndefined();
    expect(fee_after_offer(1000, undefined)).toBeUndefined();
    expect(fee_after_offer(1000, 10_001)).toBeUndefined();
  });

  it('starts the discount field from an earlier offer', () => {
    expect([3333, 5000, 1250, 1205, 0, null].map(discount_text)).toEqual(['33.33', '50', '12.5', '12.05', '0', '0']);
  });
});

describe('months and statuses', () => {
  it.each([
    ['2026-12', '2027-01'],
    ['2026-01', '2026-02'],
    ['2026-09', '2026-10'],
    ['9998-12', '9999-01'],
  ])('the month after %s is %s', (month, next) => {
    expect(next_month(month)).toBe(next);
  });

  it('names the badge class of each status', () => {
    expect(['Unpaid', 'Partially paid', 'Paid', 'Waived', 'Cancelled'].map(status_class)).toEqual([
      'status-unpaid',
      'status-partially-paid',
      'status-paid',
      'status-waived',
      'status-cancelled',
    ]);
  });

  it.each([
    [{ cancelled: 1, amount_minor: 100, paid_minor: 100 }, 'Cancelled'],
    [{ cancelled: 0, amount_minor: 0, paid_minor: 0 }, 'Waived'],
    [{ cancelled: 0, amount_minor: 100, paid_minor: 0 }, 'Unpaid'],
    [{ cancelled: 0, amount_minor: 100, paid_minor: 99 }, 'Partially paid'],
    [{ cancelled: 0, amount_minor: 100, paid_minor: 100 }, 'Paid'],
  ])('a ledger charge %j is %s', (charge, status) => {
    expect(ledger_status(charge)).toBe(status);
  });
});

describe('payments', () => {
  const entries = {
    requestId: 'r-1',
    currency: 'LKR',
    monthlyFeeMinor: 2000,
    amountMinor: 500,
    method: 'cash',
    reference: '',
    receivedOn: '2026-03-15',
    reason: '',
  };
  const known = { student_id: 's', class_id: 'c', month: '2026-01', amount_minor: 2000, paid_minor: 0 };

  it('sends the fee and currency only for an unknown fee, the date and reason only for the owner', () => {
    expect(pending_payment(known, entries, false)).toEqual({
      studentId: 's',
      classId: 'c',
      month: '2026-01',
      requestId: 'r-1',
      amountMinor: 500,
      method: 'cash',
      reference: '',
    });
    expect(pending_payment({ ...known, amount_minor: null }, entries, true)).toEqual({
      studentId: 's',
      classId: 'c',
      month: '2026-01',
      monthlyFeeMinor: 2000,
      currency: 'LKR',
      requestId: 'r-1',
      amountMinor: 500,
      method: 'cash',
      reference: '',
      receivedOn: '2026-03-15',
      reason: '',
    });
  });

  it('takes the balance exactly and refuses one minor unit more or nothing', () => {
    expect(payment_fits(1500, 2000, 500)).toBe(true);
    expect(payment_fits(1501, 2000, 500)).toBe(false);
    expect(payment_fits(0, 2000, 500)).toBe(false);
    expect(payment_fits(1, 2000, 1999)).toBe(true);
  });

  it('draws a new version-4 request id each time', () => {
    const ids = new Set(Array.from({ length: 20 }, new_request_id));
    expect(ids.size).toBe(20);
    for (const id of ids) expect(id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  });
});
