// The receipt designer inside the settings: a working copy with a live preview, saved as a new
// version. Receipts already issued keep the design they were paid under.
import { useEffect, useId, useMemo, useRef, useState, type FormEvent, type ReactNode } from 'react';
import type { InstituteSettings, Row } from '../../page/types';
import { call } from '../../bridge/call';
import { failure_text } from '../../bridge/errors';
import { institute_zone, today_in_zone } from '../../format';
import { useTranslate } from '../../i18n';
import { ErrorLine } from '../../ui/forms';
import { notify } from '../../ui/notify';
import { OptionalMark } from '../../ui/pickers';
import { LogoPicker, type LogoChange } from './LogoPicker';
import { ReceiptStage } from './ReceiptStage';
import { useAttachmentImage, useQrImage } from './images';
import {
  ACCENTS,
  PAPER_FORMATS,
  normalise_design,
  paper_format,
  type DesignSwitch,
  type DesignText,
  type PaperId,
  type ReceiptDesign,
} from './receiptModel';
import './receipts.css';
import '../../print/receipts.css';

const SAMPLE_CODE = 'ULVARA-RECEIPT:1:sample:preview';
const FALLBACK_CURRENCY = 'LKR';

/** A receipt with fixed sample figures, drawn with the working copy as its design. */
function sample_receipt(design: ReceiptDesign, currency: string, today: string): Row {
  return {
    design,
    qr: SAMPLE_CODE,
    id: 'sample',
    receipt_number: 'R-3F9C2A71-0B4E-4D8A-9C1F-6E2B7A5D4C30',
    student_name: 'Amaya Perera',
    class_name: 'Grade 11 · Science',
    month: today.slice(0, 7),
    amount_minor: 450000,
    original_fee_minor: 500000,
    discount_basis_points: 1000,
    discount_minor: 50000,
    final_fee_minor: 450000,
    total_paid_minor: 450000,
    remaining_minor: 0,
    currency,
    method: 'cash',
    reference: '',
    received_on: today,
    created_at: `${today}T09:42:00`,
    collector: 'Front desk',
    institute_name: design.instituteName,
    institute_address: design.address,
    institute_phone: design.phone,
    voided: 0,
    late: false,
  };
}

export function ReceiptDesigner() {
  const translate = useTranslate();
  const [saved, setSaved] = useState<ReceiptDesign | null>(null);
  const [loadError, setLoadError] = useState('');
  const [settings, setSettings] = useState<InstituteSettings | null>(null);

  useEffect(() => {
    let live = true;
    call('getReceiptDesign').then(
      (design) => live && setSaved(normalise_design(design)),
      (failure: unknown) => live && setLoadError(failure_text(failure)),
    );
    call<InstituteSettings>('getSettings').then(
      (answer) => live && setSettings(answer),
      () => {
        // Without settings the preview shows its amounts in the fallback currency.
      },
    );
    return () => {
      live = false;
    };
  }, []);

  if (saved === null) {
    return loadError !== '' ? (
      <p className="notice error" role="alert">
        {loadError}
      </p>
    ) : (
      <p className="loading-line">{translate('Loading…')}</p>
    );
  }
  return <DesignerForm initial={saved} settings={settings} />;
}

function DesignerForm({ initial, settings }: { initial: ReceiptDesign; settings: InstituteSettings | null }) {
  const translate = useTranslate();
  const [saved, setSaved] = useState(initial);
  const [working, setWorking] = useState(initial);
  const [logo, setLogo] = useState<LogoChange>(undefined);
  const [previewPaper, setPreviewPaper] = useState<PaperId | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const running = useRef(false);
  const tabsId = useId();

  const dirty = logo !== undefined || JSON.stringify(working) !== JSON.stringify(saved);
  const paper = previewPaper ?? paper_format(working.paper).id;
  const currency = settings?.currency || FALLBACK_CURRENCY;
  const today = today_in_zone(institute_zone(settings));
  const sample = useMemo(() => sample_receipt(working, currency, today), [working, currency, today]);
  const qr = useQrImage(SAMPLE_CODE);
  const storedLogo = useAttachmentImage(logo === undefined ? saved.logoId : null, false);
  const previewLogo = logo ? `data:image/*;base64,${logo.data}` : logo === null ? '' : storedLogo;

  const setText = (key: DesignText, value: string) => setWorking((design) => ({ ...design, [key]: value }));
  const setSwitch = (key: DesignSwitch, value: boolean) => setWorking((design) => ({ ...design, [key]: value }));

  const discard = () => {
    setWorking(saved);
    setLogo(undefined);
    setError('');
  };

  const save = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    event.stopPropagation();
    if (running.current) return;
    running.current = true;
    setBusy(true);
    setError('');
    const { version: _version, logoId: _logoId, ...fields } = working;
    const input: Record<string, unknown> = { ...fields };
    if (logo !== undefined) input.logo = logo;
    try {
      const answer = normalise_design(await call('saveReceiptDesign', input));
      setSaved(answer);
      setWorking(answer);
      setLogo(undefined);
      notify(translate('Receipt design saved.'));
    } catch (failure) {
      setError(failure_text(failure));
    } finally {
      running.current = false;
      setBusy(false);
    }
  };

  const textField = (key: DesignText, label: string, max: number, extra: { required?: boolean; type?: string; placeholder?: string; note?: string } = {}) => (
    <TextField
      label={translate(label)}
      value={working[key]}
      max={max}
      required={extra.required}
      type={extra.type}
      placeholder={extra.placeholder}
      note={extra.note === undefined ? undefined : translate(extra.note)}
      onChange={(value) => setText(key, value)}
    />
  );
  const check = (key: DesignSwitch, label: string) => (
    <label className="receipt-check">
      <input type="checkbox" checked={working[key]} onChange={(event) => setSwitch(key, event.target.checked)} />
      <span>{translate(label)}</span>
    </label>
  );

  return (
    <div className="receipt-designer">
      <form className="receipt-design-form" aria-label={translate('Receipt design')} onSubmit={(event) => void save(event)}>
        <header className="receipt-design-intro">
          <p className="section-caption">{translate('Payments')}</p>
          <h2>{translate('Receipts')}</h2>
          <p>
            {translate(
              'Design the receipts you print for students. A4 pages carry full details and a QR code that proves the receipt is genuine; 80 mm rolls suit thermal printers at the front desk.',
            )}
          </p>
        </header>

        <div className="receipt-paper-tabs" role="tablist" aria-label={translate('Paper format')}>
          {PAPER_FORMATS.map((format) => (
            <button
              key={format.id}
              type="button"
              role="tab"
              id={`${tabsId}-${format.id}`}
              aria-selected={paper === format.id}
              aria-controls={`${tabsId}-panel`}
              tabIndex={paper === format.id ? 0 : -1}
              onClick={() => setPreviewPaper(format.id)}
              onKeyDown={(event) => {
                if (event.key !== 'ArrowLeft' && event.key !== 'ArrowRight') return;
                event.preventDefault();
                const next = PAPER_FORMATS[(PAPER_FORMATS.indexOf(format) + 1) % PAPER_FORMATS.length];
                setPreviewPaper(next.id);
                document.getElementById(`${tabsId}-${next.id}`)?.focus();
              }}
            >
              <strong>{translate(format.label)}</strong>
              <span>{translate(format.hint)}</span>
            </button>
          ))}
        </div>

        <Group title={translate('Institute details')} note={translate('Printed on both formats.')}>
          <LogoPicker storedId={saved.logoId} value={logo} onChange={setLogo} />
          {textField('instituteName', 'Institute name', 120, { required: true })}
          {textField('address', 'Address', 500)}
          {textField('phone', 'Phone', 60)}
          {textField('email', 'Email', 254, { type: 'email' })}
          {textField('registration', 'Registration identifier', 120, { note: 'Leave empty if you don’t print one.' })}
        </Group>

        <Group title={translate('Printing')}>
          <div className="receipt-choice">
            <span className="field-caption" id={`${tabsId}-print-on`}>
              {translate('Print on')}
            </span>
            <div className="receipt-choice-row" role="group" aria-labelledby={`${tabsId}-print-on`}>
              {PAPER_FORMATS.map((format) => (
                <button
                  key={format.id}
                  type="button"
                  aria-pressed={working.paper === format.id}
                  onClick={() => setWorking((design) => ({ ...design, paper: format.id }))}
                >
                  {translate(format.label)}
                </button>
              ))}
            </div>
            <p className="field-note">
              {translate('The format the Print receipt button opens with. You can switch before printing.')}
            </p>
          </div>
        </Group>

        <div role="tabpanel" id={`${tabsId}-panel`} aria-labelledby={`${tabsId}-${paper}`}>
          {paper === 'A4' ? (
            <Group title={translate('A4 page')}>
              <fieldset className="receipt-accents">
                <legend className="field-caption">{translate('Accent colour')}</legend>
                {ACCENTS.map((accent) => (
                  <label key={accent.id} className="receipt-accent">
                    <input
                      type="radio"
                      name="accent"
                      value={accent.id}
                      checked={working.accent === accent.id}
                      onChange={() => setWorking((design) => ({ ...design, accent: accent.id }))}
                    />
                    <span className="receipt-accent-dot" style={{ background: accent.ink }} aria-hidden="true" />
                    <span>{translate(accent.label)}</span>
                  </label>
                ))}
              </fieldset>
              {textField('title', 'Title', 40, { placeholder: translate('Payment receipt') })}
              <div className="receipt-checks">
                {check('showQr', 'Verification QR code')}
                {check('showSignature', 'Signature line')}
              </div>
              <TextField
                label={translate('Notes')}
                value={working.notes}
                max={400}
                multiline
                note={translate('Terms or refund policy, printed above the footer.')}
                onChange={(value) => setText('notes', value)}
              />
              {textField('footer', 'Receipt footer', 500)}
            </Group>
          ) : (
            <Group
              title={translate('80 mm roll')}
              note={translate('Thermal printers print in black only, so the accent colour isn’t used here.')}
            >
              <div className="receipt-checks">
                {check('thermalShowLogo', 'Logo')}
                {check('thermalShowCashier', 'Cashier name')}
                {check('thermalShowQr', 'Verification QR code')}
              </div>
              {textField('thermalFooter', 'Receipt footer', 100)}
            </Group>
          )}
        </div>

        <div className="receipt-design-actions">
          <button type="submit" className="primary" disabled={busy || !dirty}>
            {translate(busy ? 'Saving…' : 'Save design')}
          </button>
          {dirty && (
            <button type="button" disabled={busy} onClick={discard}>
              {translate('Discard changes')}
            </button>
          )}
        </div>
        <ErrorLine message={error} />
      </form>

      <section className="receipt-preview" aria-label={translate('Receipt preview')}>
        <ReceiptStage
          paper={paper}
          maxZoom={paper === '80mm' ? 1.15 : 1}
          receipt={sample}
          design={working}
          logo={previewLogo}
          qr={qr.image}
        />
        <p className="receipt-note">{translate('Sample data. Printed receipts use the real student and payment.')}</p>
      </section>
    </div>
  );
}

function Group({ title, note, children }: { title: string; note?: string; children: ReactNode }) {
  return (
    <fieldset className="receipt-group">
      <legend>{title}</legend>
      {note !== undefined && <p className="field-note">{note}</p>}
      {children}
    </fieldset>
  );
}

interface TextFieldProps {
  /** Translated label. */
  label: string;
  value: string;
  max: number;
  onChange: (value: string) => void;
  required?: boolean;
  type?: string;
  placeholder?: string;
  note?: string;
  multiline?: boolean;
}

function TextField({ label, value, max, onChange, required = false, type = 'text', placeholder, note, multiline = false }: TextFieldProps) {
  const noteId = useId();
  const shared = {
    value,
    maxLength: max,
    required,
    placeholder,
    'aria-describedby': note === undefined ? undefined : noteId,
  };
  return (
    <label className="field">
      <span className="field-caption">
        {label}
        {!required && <OptionalMark />}
      </span>
      {multiline ? (
        <textarea rows={2} {...shared} onChange={(event) => onChange(event.target.value)} />
      ) : (
        <input type={type} {...shared} onChange={(event) => onChange(event.target.value)} />
      )}
      {note !== undefined && (
        <span className="field-note" id={noteId}>
          {note}
        </span>
      )}
    </label>
  );
}
