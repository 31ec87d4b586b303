// Files the page sends inside a record's save input: read here, checked again and re-encoded
// by the native side.

/** A new file as the save inputs carry it: the file's own name and its bytes in Base64. */
export interface Upload {
  name: string;
  data: string;
}

export type UploadKind = 'photo' | 'pdf';

/**
 * A form's photo: `undefined` keeps the stored photo (the key is left out of the save input),
 * `null` removes it, an upload replaces it.
 */
export type PhotoValue = Upload | null | undefined;

interface UploadRule {
  types: readonly string[];
  largest: number;
  /** English failure texts. */
  wrongType: string;
  tooLarge: string;
}

export const UPLOAD_RULES: Readonly<Record<UploadKind, UploadRule>> = {
  photo: {
    types: ['image/jpeg', 'image/png', 'image/webp'],
    largest: 5_242_880,
    wrongType: 'Choose a JPEG, PNG or WebP image.',
    tooLarge: 'Images must be at most 5 MB.',
  },
  pdf: {
    types: ['application/pdf'],
    largest: 10_485_760,
    wrongType: 'Choose a PDF document.',
    tooLarge: 'PDFs must be at most 10 MB.',
  },
};

export const READ_FAILED_TEXT = 'Unable to read file.';

/** A refused or unreadable file; the message is the English text. */
export class UploadError extends Error {}

/** The English refusal for a file of the wrong type or size, or null when it may be read. */
export function upload_refusal(file: { type: string; size: number }, kind: UploadKind): string | null {
  const rule = UPLOAD_RULES[kind];
  if (!rule.types.includes(file.type)) return rule.wrongType;
  if (file.size > rule.largest) return rule.tooLarge;
  return null;
}

/** The Base64 part of a data URL. */
export function data_url_payload(url: string): string {
  const comma = url.indexOf(',');
  return comma < 0 ? '' : url.slice(comma + 1);
}

/**
 * Checks type and size before anything is read, so a wrong or oversized file costs nothing,
 * then reads the file as Base64.
 */
export function read_upload(file: File, kind: UploadKind): Promise<Upload> {
  const refusal = upload_refusal(file, kind);
  if (refusal !== null) return Promise.reject(new UploadError(refusal));
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => {
      if (typeof reader.result !== 'string') {
        reject(new UploadError(READ_FAILED_TEXT));
        return;
      }
      resolve({ name: file.name, data: data_url_payload(reader.result) });
    };
    reader.onerror = () => reject(new UploadError(READ_FAILED_TEXT));
    reader.onabort = () => reject(new UploadError(READ_FAILED_TEXT));
    reader.readAsDataURL(file);
  });
}

/** The English text of a failed read. */
export function upload_failure_text(failure: unknown): string {
  return failure instanceof UploadError ? failure.message : READ_FAILED_TEXT;
}

/** The `photo` member of a save input: absent while the photo is left alone. */
export function photo_member(value: PhotoValue): { photo?: Upload | null } {
  return value === undefined ? {} : { photo: value };
}

/** Whether a form shows a photo: a chosen one, or the stored one while it is left alone. */
export function photo_present(value: PhotoValue, storedId: string | null | undefined): boolean {
  if (value === undefined) return typeof storedId === 'string' && storedId !== '';
  return value !== null;
}

/** The estimated size of an upload in kilobytes, rounded up. */
export function upload_kilobytes(data: string): number {
  return Math.ceil((data.length * 3) / 4 / 1024);
}

/** The image source of a file just chosen, before it is saved. */
export function chosen_image_source(upload: Upload): string {
  return `data:image/*;base64,${upload.data}`;
}
