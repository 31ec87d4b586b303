import { useId, useRef } from 'react';
import { call } from '../bridge/call';
import { failure_text } from '../bridge/errors';
import { useTranslate } from '../i18n';
import { Icon } from '../ui/Icon';
import { read_upload, upload_failure_text, upload_kilobytes, type Upload } from './upload';
import './uploads.css';

/** A qualification's proof: a new file (`proof`), a stored one (`proofId`), or none. */
export interface ProofValue {
  proof?: Upload | null;
  proofId?: string | null;
}

export interface ProofControlsProps {
  value: ProofValue;
  /** The stored proof's file name, when known. */
  storedName?: string | null;
  onChange: (value: ProofValue) => void;
  /** Shows a failure in the editor's error line; the empty text clears it. */
  onError: (text: string) => void;
}

/** The PDF proof of one qualification: choose a file, open the stored one, or remove it. */
export function ProofControls({ value, storedName, onChange, onError }: ProofControlsProps) {
  const translate = useTranslate();
  const input = useRef<HTMLInputElement>(null);
  const inputId = useId();
  const chosen = value.proof ?? null;
  const storedId = chosen === null && typeof value.proofId === 'string' && value.proofId !== '' ? value.proofId : null;

  const choose = async (file: File | undefined) => {
    if (input.current !== null) input.current.value = '';
    if (file === undefined) return;
    try {
      const upload = await read_upload(file, 'pdf');
      onChange({ proof: upload, proofId: null });
      onError('');
    } catch (failure) {
      onError(translate(upload_failure_text(failure)));
    }
  };

  const open = async (id: string) => {
    try {
      await call('openAttachment', { id });
    } catch (failure) {
      onError(failure_text(failure));
    }
  };

  return (
    <div className="proof-controls">
      {/* The browser draws a file input in its own language; a translated label stands in for it. */}
      <input
        ref={input}
        id={inputId}
        className="proof-input"
        type="file"
        accept="application/pdf"
        onChange={(event) => void choose(event.target.files?.[0])}
      />
      <label className="proof-pick" htmlFor={inputId}>
        <Icon name="plus" size={14} />
        {translate('PDF proof')}
      </label>
      {chosen !== null && (
        <span className="proof-chosen">
          {chosen.name} · {upload_kilobytes(chosen.data)} KB
        </span>
      )}
      {storedId !== null && (
        <button type="button" className="text-button proof-open" onClick={() => void open(storedId)}>
          {typeof storedName === 'string' && storedName !== '' ? storedName : translate('Open PDF')}
        </button>
      )}
      {(chosen !== null || storedId !== null) && (
        <button
          type="button"
          className="text-button proof-remove"
          onClick={() => {
            onChange({ proof: null, proofId: null });
            onError('');
          }}
        >
          {translate('Remove proof')}
        </button>
      )}
    </div>
  );
}
