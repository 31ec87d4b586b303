// The two pictures on a receipt: the QR image of its code and the stored logo.
import { useEffect, useState } from 'react';
import { call } from '../../bridge/call';
import { failure_text } from '../../bridge/errors';

/** The QR image's size, quiet zone and error correction, fixed so every printed code reads alike. */
export const QR_OPTIONS = { width: 240, margin: 1, errorCorrectionLevel: 'M', type: 'image/png' } as const;

/** A PNG data URL of the QR code carrying `text`. The encoder loads with the first receipt drawn. */
export async function qr_image(text: string): Promise<string> {
  const { toDataURL } = await import('qrcode');
  return toDataURL(text, QR_OPTIONS);
}

export interface QrState {
  image: string;
  error: string;
}

/** The QR image of a code, made again whenever the code changes; no code gives no image. */
export function useQrImage(text: string): QrState {
  const [state, setState] = useState<QrState & { text: string }>({ text: '', image: '', error: '' });
  useEffect(() => {
    if (text === '') return undefined;
    let live = true;
    qr_image(text).then(
      (image) => live && setState({ text, image, error: '' }),
      (failure: unknown) => live && setState({ text, image: '', error: failure_text(failure) }),
    );
    return () => {
      live = false;
    };
  }, [text]);
  return state.text === text && text !== '' ? state : { image: '', error: '' };
}

interface AttachmentReply {
  mime: string;
  data: string;
}

/**
 * A stored image as a data URL, asked for again whenever the id or the size changes. Empty
 * while the answer is awaited, when there is no id and when the image cannot be read.
 */
export function useAttachmentImage(id: string | null | undefined, thumbnail = true): string {
  const [state, setState] = useState({ key: '', source: '' });
  const key = id ? `${id}:${thumbnail}` : '';
  useEffect(() => {
    if (!id) return undefined;
    let live = true;
    call<AttachmentReply>('getAttachment', { id, thumbnail }).then(
      (reply) => live && setState({ key: `${id}:${thumbnail}`, source: `data:${reply.mime};base64,${reply.data}` }),
      () => live && setState({ key: `${id}:${thumbnail}`, source: '' }),
    );
    return () => {
      live = false;
    };
  }, [id, thumbnail]);
  return key !== '' && state.key === key ? state.source : '';
}
