// What a receipt drawing reads of a stored receipt and its design: the paper formats, the
// accents, the design with its defaults and the fee breakdown. No drawing here.
import type { Row } from '../../page/types';
import type { Translate } from '../../i18n';

export type PaperId = 'A4' | '80mm';

export interface PaperFormat {
  id: PaperId;
  /** English label and hint. */
  label: string;
  hint: string;
  widthMm: number;
}

export const PAPER_FORMATS: readonly PaperFormat[] = [
  { id: 'A4', label: 'A4 page', hint: 'Office printers. Full details and a verification QR.', widthMm: 210 },
  {
    id: '80mm',
    label: '80 mm roll',
    hint: 'Thermal receipt printers at the front desk. Prints in black.',
    widthMm: 80,
  },
];

/** The format of a paper id; an id the page does not know is drawn as A4. */
export function paper_format(id: unknown): PaperFormat {
  return PAPER_FORMATS.find((paper) => paper.id === id) ?? PAPER_FORMATS[0];
}

export type AccentId = 'navy' | 'teal' | 'plum' | 'ember' | 'graphite';

export interface Accent {
  id: AccentId;
  label: string;
  /** Headings, spine and total. */
  ink: string;
  /** Table head, total box and notes bar. */
  soft: string;
}

export const ACCENTS: readonly Accent[] = [
  { id: 'navy', label: 'Navy', ink: '#1f3a5f', soft: '#e9eff7' },
  { id: 'teal', label: 'Teal', ink: '#0f6b66', soft: '#e4f2f0' },
  { id: 'plum', label: 'Plum', ink: '#5a2d6b', soft: '#f1e9f4' },
  { id: 'ember', label: 'Ember', ink: '#a6461c', soft: '#f9ede5' },
  { id: 'graphite', label: 'Graphite', ink: '#2f3540', soft: '#eceef1' },
];

// Designs saved before the receipt accents had names of their own used the page's accents.
const ACCENT_ALIASES: Readonly<Record<string, AccentId>> = { blue: 'navy', violet: 'plum', coral: 'ember' };

/** A stored accent value as one of the five accents; anything unknown is navy. */
export function accent_id(value: unknown): AccentId {
  if (typeof value !== 'string') return 'navy';
  if (ACCENTS.some((accent) => accent.id === value)) return value as AccentId;
  return Object.hasOwn(ACCENT_ALIASES, value) ? ACCENT_ALIASES[value] : 'navy';
}

export function accent_colours(value: unknown): Accent {
  const id = accent_id(value);
  return ACCENTS.find((accent) => accent.id === id) ?? ACCENTS[0];
}

export interface ReceiptDesign {
  version: number;
  instituteName: string;
  address: string;
  phone: string;
  email: string;
  registration: string;
  footer: string;
  title: string;
  notes: string;
  thermalFooter: string;
  accent: AccentId;
  paper: string;
  logoId: string | null;
  showQr: boolean;
  showSignature: boolean;
  thermalShowLogo: boolean;
  thermalShowCashier: boolean;
  thermalShowQr: boolean;
  /** The institute's language and formats when the design was saved; a receipt's copy has them. */
  language?: string;
  numberLocale?: string;
  dateFormat?: string;
  timeZone?: string;
}

export type DesignText =
  | 'instituteName'
  | 'address'
  | 'phone'
  | 'email'
  | 'registration'
  | 'footer'
  | 'title'
  | 'notes'
  | 'thermalFooter';

export type DesignSwitch = 'showQr' | 'showSignature' | 'thermalShowLogo' | 'thermalShowCashier' | 'thermalShowQr';

const TEXTS: readonly DesignText[] = [
  'instituteName',
  'address',
  'phone',
  'email',
  'registration',
  'footer',
  'title',
  'notes',
  'thermalFooter',
];

const SWITCHES: Readonly<Record<DesignSwitch, boolean>> = {
  showQr: true,
  showSignature: false,
  thermalShowLogo: true,
  thermalShowCashier: true,
  thermalShowQr: true,
};

const FORMAT_KEYS = ['language', 'numberLocale', 'dateFormat', 'timeZone'] as const;

function text_of(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

/** A stored design with every field present: missing texts empty, switches at their defaults. */
export function normalise_design(value: unknown): ReceiptDesign {
  const given: Record<string, unknown> = value !== null && typeof value === 'object' ? (value as Record<string, unknown>) : {};
  const design = {
    version: typeof given.version === 'number' ? given.version : 0,
    accent: accent_id(given.accent),
    paper: typeof given.paper === 'string' ? given.paper : 'A4',
    logoId: typeof given.logoId === 'string' && given.logoId !== '' ? given.logoId : null,
  } as ReceiptDesign;
  for (const key of TEXTS) design[key] = text_of(given[key]);
  for (const [key, fallback] of Object.entries(SWITCHES) as [DesignSwitch, boolean][]) {
    design[key] = typeof given[key] === 'boolean' ? (given[key] as boolean) : fallback;
  }
  for (const key of FORMAT_KEYS) {
    if (typeof given[key] === 'string' && given[key] !== '') design[key] = given[key] as string;
  }
  return design;
}

/** The design a receipt is drawn with: its own copy, or for a receipt without one the stored details. */
export function receipt_design(receipt: Row): ReceiptDesign {
  const stored = receipt.design;
  if (stored !== null && typeof stored === 'object') return normalise_design(stored);
  return normalise_design({
    version: 0,
    instituteName: receipt.institute_name,
    address: receipt.institute_address,
    phone: receipt.institute_phone,
    accent: 'navy',
    paper: 'A4',
    logoId: null,
  });
}

function amount(value: unknown): number | undefined {
  return typeof value === 'number' && Number.isFinite(value) ? value : undefined;
}

export interface FeeBreakdown {
  /** The receipt was built with a fee breakdown (it carries `original_fee_minor`, even null). */
  hasFee: boolean;
  fullFee: number;
  discount: number;
  /** Hundredths of a percent as a percent: 1000 → 10. */
  discountPercent: number;
  due: number;
  paidBefore: number;
  balance: number;
  paid: number;
}

export function fee_breakdown(receipt: Row): FeeBreakdown {
  const paid = amount(receipt.amount_minor) ?? 0;
  const fullFee = amount(receipt.original_fee_minor) ?? paid;
  const discount = amount(receipt.discount_minor) ?? 0;
  return {
    hasFee: Object.hasOwn(receipt, 'original_fee_minor'),
    fullFee,
    discount,
    discountPercent: (amount(receipt.discount_basis_points) ?? 0) / 100,
    due: amount(receipt.final_fee_minor) ?? fullFee - discount,
    paidBefore: Math.max(0, (amount(receipt.total_paid_minor) ?? paid) - paid),
    balance: amount(receipt.remaining_minor) ?? 0,
    paid,
  };
}

const METHOD_WORDS: Readonly<Record<string, string>> = { cash: 'Cash', bank: 'Bank transfer', other: 'Other' };

/** A payment method as the receipt names it; English has no table, so its own words stand in. */
export function method_label(method: string, translate: Translate): string {
  const shown = translate(method);
  if (shown !== method) return shown;
  return Object.hasOwn(METHOD_WORDS, method) ? METHOD_WORDS[method] : method;
}

/** The address, then phone and e-mail on one line; empty parts and lines are left out. */
export function contact_lines(design: Pick<ReceiptDesign, 'address' | 'phone' | 'email'>): string[] {
  const reach = [design.phone, design.email].filter((part) => part.trim() !== '').join('  ·  ');
  return [design.address, reach].filter((line) => line.trim() !== '');
}

export const PX_PER_MM = 96 / 25.4;

/** The roll's page length: the drawn receipt in whole millimetres and 2 mm more. */
export function roll_height_mm(heightPx: number): number {
  return Math.ceil(heightPx / PX_PER_MM) + 2;
}

/** The print page rule of a paper; the roll is as long as the drawn receipt. */
export function page_rule(paper: PaperId, rollHeightMm: number): string {
  return paper === '80mm'
    ? `@page { size: 80mm ${rollHeightMm}mm; margin: 0; }`
    : '@page { size: A4; margin: 0; }';
}

/** The stage's zoom: the paper and a 32 px margin fitted into the width, never above the maximum. */
export function stage_zoom(availablePx: number, paper: PaperId, maxZoom: number): number {
  const paperPx = paper_format(paper).widthMm * PX_PER_MM;
  if (!(availablePx > 0)) return maxZoom;
  return Math.min(maxZoom, availablePx / (paperPx + 32));
}

export function text_member(receipt: Row, key: string): string {
  return text_of(receipt[key]);
}
