import { useId, useRef, useState } from 'react';
import { useTranslate } from '../i18n';
import { ErrorLine } from '../ui/forms';
import { Icon } from '../ui/Icon';
import { OptionalMark } from '../ui/pickers';
import { useAttachmentImage } from './attachmentImage';
import { chosen_image_source, photo_present, read_upload, upload_failure_text, type PhotoValue } from './upload';
import './uploads.css';

export interface PhotoPickerProps {
  /** The record's stored photo or logo. */
  storedId?: string | null;
  value: PhotoValue;
  onChange: (value: PhotoValue) => void;
  /** English label. */
  label?: string;
}

/**
 * A photo with its picker: the chosen image shows at once, before any save; the stored one
 * (as its thumbnail) while the value is left unset.
 */
export function PhotoPicker({ storedId, value, onChange, label = 'Profile photo' }: PhotoPickerProps) {
  const translate = useTranslate();
  const input = useRef<HTMLInputElement>(null);
  const hintId = useId();
  const [reading, setReading] = useState(false);
  const [error, setError] = useState('');
  const [chosenName, setChosenName] = useState('');
  const stored = useAttachmentImage(value === undefined ? storedId : null);
  const present = photo_present(value, storedId);
  const image = value === undefined ? stored : value === null ? '' : chosen_image_source(value);
  const action = present ? 'Change photo' : 'Choose photo';

  const choose = async (file: File | undefined) => {
    if (input.current !== null) input.current.value = '';
    if (file === undefined) return;
    setReading(true);
    setError('');
    try {
      const upload = await read_upload(file, 'photo');
      setChosenName(upload.name);
      onChange(upload);
    } catch (failure) {
      setError(translate(upload_failure_text(failure)));
    } finally {
      setReading(false);
    }
  };

  const remove = () => {
    setError('');
    setChosenName('');
    onChange(null);
  };

  return (
    <div className="photo-field">
      <button
        type="button"
        className="photo-picker"
        aria-label={`${translate(label)} · ${translate(action)}`}
        aria-describedby={hintId}
        disabled={reading}
        onClick={() => input.current?.click()}
      >
        {image !== '' ? (
          <img src={image} alt="" />
        ) : (
          <Icon name={label === 'Receipt logo' ? 'building' : 'profile'} size={28} />
        )}
        <span className="photo-mark" aria-hidden="true">
          <Icon name={present ? 'edit' : 'plus'} size={12} />
        </span>
      </button>
      <div className="photo-text">
        <span className="field-caption">
          {translate(label)}
          <OptionalMark />
        </span>
        <span className="photo-action">{translate(reading ? 'Loading…' : action)}</span>
        {present && (
          <button type="button" className="text-button photo-remove" disabled={reading} onClick={remove}>
            {translate('Remove photo')}
          </button>
        )}
        <p className="attachment-hint" id={hintId}>
          {value !== undefined && value !== null && chosenName !== '' ? chosenName : translate('JPEG, PNG or WebP · maximum 5 MB')}
        </p>
      </div>
      <input
        ref={input}
        type="file"
        hidden
        tabIndex={-1}
        accept="image/jpeg,image/png,image/webp"
        onChange={(event) => void choose(event.target.files?.[0])}
      />
      <ErrorLine message={error} />
    </div>
  );
}
