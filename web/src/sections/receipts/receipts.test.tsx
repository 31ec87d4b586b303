import { describe, expect, it } from 'vitest';
import { renderToStaticMarkup } from 'react-dom/server';
import { ReceiptDocument } from './ReceiptDocument';
import { accent_id, fee_breakdown, page_rule, receipt_design, roll_height_mm, stage_zoom, type PaperId } from './receiptModel';

const PAID_IN_TWO = {
  receipt_number: 'R-ABC',
  student_name: 'Amaya Perera',
  class_name: 'Physics',
  month: '2026-03',
  amount_minor: 300000,
  currency: 'LKR',
  remaining_minor: 0,
  method: 'cash',
  reference: '',
  received_on: '2026-03-04',
  collector: 'Olive',
  institute_name: 'Ulvara Academy',
  institute_address: '12 Lake Road',
  institute_phone: '+94 77 123 4567',
  original_fee_minor: 500000,
  discount_basis_points: 0,
  discount_minor: 0,
  final_fee_minor: 500000,
  total_paid_minor: 500000,
  qr: 'ULVARA-RECEIPT:1:i:p',
  voided: 0,
  late: false,
};

function drawn(paper: PaperId, receipt: Record<string, unknown>): string {
  return renderToStaticMarkup(<ReceiptDocument paper={paper} receipt={receipt} design={receipt_design(receipt)} />)
    .replace(/<[^>]+>/g, '|')
    .replace(/\u00a0/g, ' ');
}

describe('fee breakdown', () => {
  it.each([
    ['a second payment', PAID_IN_TWO, { hasFee: true, fullFee: 500000, due: 500000, paidBefore: 200000, balance: 0 }],
    [
      'a 10 % offer',
      { ...PAID_IN_TWO, amount_minor: 450000, discount_basis_points: 1000, discount_minor: 50000, final_fee_minor: 450000, total_paid_minor: 450000 },
      { hasFee: true, fullFee: 500000, discount: 50000, discountPercent: 10, due: 450000, paidBefore: 0 },
    ],
    [
      'a fee breakdown of nulls',
      { amount_minor: 1000, remaining_minor: 500, original_fee_minor: null, discount_minor: null, final_fee_minor: null, total_paid_minor: null },
      { hasFee: true, fullFee: 1000, discount: 0, due: 1000, paidBefore: 0, balance: 500 },
    ],
    ['an older receipt without one', { amount_minor: 1000, remaining_minor: 0 }, { hasFee: false, fullFee: 1000, paidBefore: 0 }],
  ])('%s', (_name, receipt, expected) => {
    expect(fee_breakdown(receipt)).toMatchObject(expected);
  });
});

describe('receipt design and paper', () => {
  it('draws a receipt without a design on A4 in navy with the details stored on it', () => {
    expect(receipt_design(PAID_IN_TWO)).toMatchObject({
      version: 0,
      instituteName: 'Ulvara Academy',
      address: '12 Lake Road',
      phone: '+94 77 123 4567',
      email: '',
      accent: 'navy',
      paper: 'A4',
      logoId: null,
      showQr: true,
      showSignature: false,
      thermalShowLogo: true,
    });
    expect(receipt_design({ design: { paper: '80mm', accent: 'coral', showQr: false, language: 'ta' } })).toMatchObject({
      paper: '80mm',
      accent: 'ember',
      showQr: false,
      thermalShowQr: true,
      title: '',
      language: 'ta',
    });
  });

  it.each([
    ['blue', 'navy'],
    ['violet', 'plum'],
    ['coral', 'ember'],
    ['teal', 'teal'],
    ['graphite', 'graphite'],
    ['sunset', 'navy'],
    [7, 'navy'],
  ])('reads the accent %j as %s', (given, accent) => {
    expect(accent_id(given)).toBe(accent);
  });

  it('makes the roll as long as the receipt and 2 mm, and fits the stage to the room', () => {
    // 100 mm is 377.95 px: a hair above it takes a whole further millimetre.
    expect(roll_height_mm(377.9)).toBe(102);
    expect(roll_height_mm(378)).toBe(103);
    expect(page_rule('80mm', 102)).toBe('@page { size: 80mm 102mm; margin: 0; }');
    expect(page_rule('A4', 102)).toBe('@page { size: A4; margin: 0; }');
    expect(stage_zoom(2000, 'A4', 0.95)).toBe(0.95);
    expect(stage_zoom(413, 'A4', 0.95)).toBeCloseTo(0.5);
  });
});

describe('receipt document', () => {
  it('shows what was paid before on A4 as an amount and on the roll as a deduction', () => {
    expect(drawn('A4', PAID_IN_TWO)).toContain('|Paid before|||LKR 2,000.00|');
    expect(drawn('80mm', PAID_IN_TWO)).toContain('|Paid before|||−LKR 2,000.00|');
    const once = { ...PAID_IN_TWO, amount_minor: 500000 };
    expect(drawn('A4', once)).not.toContain('Paid before');
  });

  it('prints a 10 % offer as its own line', () => {
    const offer = { ...PAID_IN_TWO, amount_minor: 450000, discount_basis_points: 1000, discount_minor: 50000, final_fee_minor: 450000, total_paid_minor: 450000 };
    expect(drawn('A4', offer)).toContain('|Discount (10%)|||||−LKR 500.00|');
    expect(drawn('80mm', offer)).toContain('|Discount (10%)|||−LKR 500.00|');
    expect(drawn('A4', PAID_IN_TWO)).not.toContain('Discount');
  });

  it('marks a voided and a late receipt on both papers', () => {
    const voided = { ...PAID_IN_TWO, voided: 1, late: true };
    expect(drawn('A4', voided)).toContain('|VOID||Not valid as proof of payment|');
    expect(drawn('80mm', voided)).toContain('VOID — Not valid as proof of payment');
    for (const paper of ['A4', '80mm'] as const) {
      expect(drawn(paper, voided)).toContain('Late payment');
      expect(drawn(paper, PAID_IN_TWO)).not.toMatch(/VOID|Late payment/);
    }
  });

  it('writes contact lines without empty parts, and the method in words', () => {
    const text = drawn('A4', { ...PAID_IN_TWO, design: { instituteName: 'X', phone: '011 222', email: '', address: '' } });
    expect(text).toContain('|011 222|');
    expect(text).not.toContain('·');
    expect(drawn('A4', { ...PAID_IN_TWO, method: 'bank' })).toContain('|Bank transfer|');
  });
});
