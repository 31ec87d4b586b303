import { describe, expect, it } from 'vitest';
import QRCode from 'qrcode';
import { PNG } from 'pngjs';
import { RGBLuminanceSource } from '@zxing/library/esm/index';
import { code128_text } from './code_text';
import { is_no_code, read_picture } from './reader';

/**
 * A QR code of SEGMENTS (4 px a module) on a white 420 × 420 frame, as the reader gets it: too
 * large for the looks at twice the size, which a frame with no code in it would pay for.
 */
async function qr_frame(segments: QRCode.QRCodeSegment[]): Promise<RGBLuminanceSource> {
  const { width, height, data } = PNG.sync.read(await QRCode.toBuffer(segments, { scale: 4, margin: 4 }));
  const gray = new Uint8ClampedArray(420 * 420).fill(255);
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) gray[(y + 20) * 420 + x + 20] = data[4 * (y * width + x)];
  }
  return new RGBLuminanceSource(gray, 420, 420);
}

function text_of(picture: RGBLuminanceSource): string | null {
  try {
    return read_picture(picture).getText();
  } catch (failure) {
    if (is_no_code(failure)) return null;
    throw failure;
  }
}

describe('a code’s text: the library’s guess among UTF-8, Shift_JIS and Latin-1, no text for a binary code', () => {
  it.each([
    ['ASCII', Buffer.from('6a2f9e006e14641358334566'), '6a2f9e006e14641358334566'],
    ['UTF-8 beyond ASCII', Buffer.from('Kandy – ශ්‍රී ලංකා é', 'utf8'), 'Kandy – ශ්‍රී ලංකා é'],
    ['Shift_JIS', Buffer.from([0xc3, 0xde, 0xbb, 0xde, 0xb2, 0xdd, 0x51, 0x52]), 'ﾃﾞｻﾞｲﾝQR'],
    ['Latin-1', Buffer.from('caf\xe9 cr\xe8me', 'latin1'), 'café crème'],
    // None of the three: no text, where a reader fell back to Latin-1 or replacement characters.
    ['binary bytes', Buffer.from([0x00, 0xff, 0x80, 0x81, 0xfe, 0x10, 0x93, 0x22]), null],
  ])('in a QR code’s byte segment: %s', async (_, bytes, text) => {
    expect(text_of(await qr_frame([{ data: new Uint8ClampedArray(bytes), mode: 'byte' }]))).toBe(text);
  });

  it.each([
    ['plain ASCII', 'ABC-123', 'ABC-123'],
    ['Latin-1 letters', 'caf\xe9', 'caf\xe9'],
    ['C1 controls', 'AB\x80\x81', null],
  ])('in a Code 128 barcode: %s', (_, letters, text) => {
    if (text === null) expect(() => code128_text(letters)).toThrow();
    else expect(code128_text(letters)).toBe(text);
  });
});
