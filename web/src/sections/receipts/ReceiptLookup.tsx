// The "Receipt lookup" tab of the collection desk: find a stored receipt by number, code or camera.
import { lazy, Suspense, useId, useRef, useState, type FormEvent } from 'react';
import type { Row } from '../../page/types';
import { call } from '../../bridge/call';
import { failure_text } from '../../bridge/errors';
import { useTranslate } from '../../i18n';
import { ErrorLine } from '../../ui/forms';
import { ReceiptDialog } from './ReceiptDialog';
import './receipts.css';

// The camera and its code reader load only when the camera is started.
const CameraCapture = lazy(() => import('../../camera/CameraCapture').then((m) => ({ default: m.CameraCapture })));

export function ReceiptLookup() {
  const translate = useTranslate();
  const fieldId = useId();
  const [code, setCode] = useState('');
  const [camera, setCamera] = useState(false);
  const [receipt, setReceipt] = useState<Row | null>(null);
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const running = useRef(false);

  const find = async (text: string) => {
    if (running.current) return;
    running.current = true;
    setBusy(true);
    try {
      const found = await call<Row>('lookupReceipt', { code: text });
      setReceipt(found);
      setCamera(false);
      setError('');
    } catch (failure) {
      // Shown as received: the code tells a refused QR from an unknown number.
      setError(failure_text(failure));
    } finally {
      running.current = false;
      setBusy(false);
    }
  };

  const submit = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    event.stopPropagation();
    void find(code);
  };

  return (
    <div className="receipt-lookup panel">
      <form className="receipt-lookup-form" onSubmit={submit}>
        <label className="field" htmlFor={fieldId}>
          <span className="field-caption">{translate('Receipt number or QR code')}</span>
        </label>
        <div className="receipt-lookup-row">
          <input
            id={fieldId}
            required
            autoComplete="off"
            spellCheck={false}
            value={code}
            onChange={(event) => setCode(event.target.value)}
          />
          <button type="submit" className="primary" disabled={busy}>
            {translate('Find receipt')}
          </button>
          <button type="button" onClick={() => setCamera((on) => !on)}>
            {translate(camera ? 'Stop camera' : 'Start camera')}
          </button>
        </div>
      </form>
      {camera && (
        <Suspense fallback={<p className="loading-line">{translate('Loading…')}</p>}>
          {/* Receipt codes carry lower-case ids: the text is trimmed, never upper-cased. */}
          <CameraCapture onRead={(text) => void find(text.trim())} onClose={() => setCamera(false)} />
        </Suspense>
      )}
      <ErrorLine message={error} />
      {receipt !== null && <ReceiptDialog receipt={receipt} onClose={() => setReceipt(null)} />}
    </div>
  );
}
