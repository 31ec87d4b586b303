// The printable identity card of one student, opened by "View card".
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import JsBarcode from 'jsbarcode';
import QRCode from 'qrcode';
import { call } from '../../bridge/call';
import { usePage } from '../../page/pageContext';
import type { InstituteSettings, Row } from '../../page/types';
import { useTranslate } from '../../i18n';
import { ErrorLine } from '../../ui/forms';
import { CloseButton } from '../../ui/dialogs';
import '../../print/card.css';

export interface StudentCardViewProps {
  student: Row;
  settings: InstituteSettings;
  onClose: () => void;
}

type CardFormat = 'qr' | 'barcode';

function text_of(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

/** The institute's city, address and phone as stored, the empty ones left out. */
export function institute_line(settings: Pick<InstituteSettings, 'city' | 'address' | 'phone'>): string {
  return [settings.city, settings.address, settings.phone].filter((part) => typeof part === 'string' && part !== '').join(' · ');
}

function failure_message(failure: unknown): string {
  return failure instanceof Error ? failure.message : String(failure);
}

/**
 * A modal dialog of its own (not on the page's modal stack) placed in the main layout, so the
 * print rules can show it alone on a card-sized page.
 */
export function StudentCardView({ student, settings, onClose }: StudentCardViewProps) {
  const translate = useTranslate();
  const page = usePage();
  const dialogRef = useRef<HTMLDialogElement>(null);
  const barcodeRef = useRef<SVGSVGElement>(null);
  const [format, setFormat] = useState<CardFormat>('qr');
  const [qrImage, setQrImage] = useState('');
  const [error, setError] = useState('');
  const close = useRef(onClose);
  close.current = onClose;
  const code = text_of(student.card_code);

  useLayoutEffect(() => {
    const dialog = dialogRef.current;
    if (dialog === null) return undefined;
    const opener = document.activeElement;
    const onCancel = (event: Event) => {
      event.preventDefault();
      close.current();
    };
    dialog.addEventListener('cancel', onCancel);
    if (!dialog.open) dialog.showModal();
    return () => {
      dialog.removeEventListener('cancel', onCancel);
      if (dialog.open) dialog.close();
      if (opener instanceof HTMLElement && opener.isConnected) opener.focus({ preventScroll: true });
    };
  }, []);

  // Made once per card code; switching formats keeps the image.
  useEffect(() => {
    let open = true;
    setQrImage('');
    QRCode.toDataURL(code, { width: 256, margin: 1 }).then(
      (url) => {
        if (open) setQrImage(url);
      },
      (failure: unknown) => {
        if (open) setError(failure_message(failure));
      },
    );
    return () => {
      open = false;
    };
  }, [code]);

  useEffect(() => {
    if (format !== 'barcode' || barcodeRef.current === null) return;
    try {
      JsBarcode(barcodeRef.current, code, { format: 'CODE128', width: 2, height: 70, margin: 10, displayValue: false });
    } catch (failure) {
      setError(failure_message(failure));
    }
  }, [format, code]);

  const ready = error === '' && (format === 'barcode' || qrImage !== '');

  return (
    <dialog ref={dialogRef} id="card-dialog" className="card-dialog" aria-label={translate('Student card')}>
      <div className="card-toolbar">
        <h3>{translate('Student card')}</h3>
        <CloseButton onClick={() => close.current()} />
      </div>
      <div className="card-toolbar">
        <label htmlFor="card-format">{translate('Card format')}</label>
        <select id="card-format" value={format} onChange={(event) => setFormat(event.target.value as CardFormat)}>
          <option value="qr">QR</option>
          <option value="barcode">Code 128</option>
        </select>
      </div>
      <ErrorLine message={error} />
      <div id="print-card" className={`print-card card-format-${format}`}>
        <div className="card-brand">{text_of(settings.instituteName)}</div>
        {format === 'qr' ? (
          qrImage !== '' && <img className="card-code-image" src={qrImage} alt={translate('Attendance QR code')} />
        ) : (
          <svg ref={barcodeRef} className="card-barcode" role="img" aria-label={translate('Attendance barcode')} />
        )}
        <div className="card-name">{text_of(student.name)}</div>
        <div className="card-code">{code}</div>
        <div className="card-institute">{institute_line(settings)}</div>
      </div>
      <button
        type="button"
        id="print-button"
        className="primary"
        disabled={!ready}
        onClick={() => void page.run_with_notice(() => call('printCard'))}
      >
        {translate('Print card')}
      </button>
    </dialog>
  );
}
