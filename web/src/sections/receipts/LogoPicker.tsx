// The receipt logo's picker: the stored logo until a change is made, a new image read from a
// file, or no logo at all. The image travels in the design's save as {name, data}.
import { useId, useRef, useState, type ChangeEvent } from 'react';
import { useTranslate } from '../../i18n';
import { ErrorLine } from '../../ui/forms';
import { Icon } from '../../ui/Icon';
import { OptionalMark } from '../../ui/pickers';
import { useAttachmentImage } from './images';

export interface Upload {
  name: string;
  /** The file's bytes in standard Base64, without a data-URL prefix. */
  data: string;
}

/** Unset keeps the stored logo, null removes it, an upload replaces it. */
export type LogoChange = Upload | null | undefined;

const IMAGE_TYPES = ['image/jpeg', 'image/png', 'image/webp'];
const LARGEST_IMAGE = 5_242_880;

/** Reads a chosen image as an upload, or fails with the text to show. */
export function read_image(file: File): Promise<Upload> {
  if (!IMAGE_TYPES.includes(file.type)) return Promise.reject(new Error('Choose a JPEG, PNG or WebP image.'));
  if (file.size > LARGEST_IMAGE) return Promise.reject(new Error('Images must be at most 5 MB.'));
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => {
      const text = typeof reader.result === 'string' ? reader.result : '';
      resolve({ name: file.name, data: text.slice(text.indexOf(',') + 1) });
    };
    reader.onerror = () => reject(new Error('Unable to read file.'));
    reader.readAsDataURL(file);
  });
}

export interface LogoPickerProps {
  storedId: string | null;
  value: LogoChange;
  onChange: (value: LogoChange) => void;
}

export function LogoPicker({ storedId, value, onChange }: LogoPickerProps) {
  const translate = useTranslate();
  const hintId = useId();
  const input = useRef<HTMLInputElement>(null);
  const [reading, setReading] = useState(false);
  const [error, setError] = useState('');
  const stored = useAttachmentImage(value === undefined ? storedId : null);
  const source = value ? `data:image/*;base64,${value.data}` : value === undefined ? stored : '';
  const present = value ? true : value === undefined && storedId !== null;
  const action = translate(present ? 'Change photo' : 'Choose photo');
  const label = translate('Receipt logo');

  const choose = async (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    // Cleared so that choosing the same file again is noticed.
    event.target.value = '';
    if (file === undefined) return;
    setReading(true);
    setError('');
    try {
      onChange(await read_image(file));
    } catch (failure) {
      setError(translate(failure instanceof Error ? failure.message : String(failure)));
    } finally {
      setReading(false);
    }
  };

  return (
    <div className="photo-field">
      <button
        type="button"
        className="photo-picker"
        aria-label={`${label} · ${action}`}
        aria-describedby={hintId}
        disabled={reading}
        onClick={() => input.current?.click()}
      >
        {source !== '' ? <img src={source} alt="" /> : <Icon name="building" size={26} />}
        <span className="photo-mark" aria-hidden="true">
          {present ? '✎' : '+'}
        </span>
      </button>
      <div className="photo-text">
        <span className="field-caption">
          {label}
          <OptionalMark />
        </span>
        <span className="photo-action">{reading ? translate('Loading…') : action}</span>
        {present && (
          <button
            type="button"
            className="text-button"
            disabled={reading}
            onClick={() => {
              onChange(null);
              setError('');
            }}
          >
            {translate('Remove photo')}
          </button>
        )}
      </div>
      <input ref={input} type="file" hidden accept="image/jpeg,image/png,image/webp" onChange={(event) => void choose(event)} />
      <p className="attachment-hint" id={hintId}>
        {value ? value.name : translate('JPEG, PNG or WebP · maximum 5 MB')}
      </p>
      <ErrorLine message={error} />
    </div>
  );
}
