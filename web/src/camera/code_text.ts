// A code's text, by one rule that the core's reader follows too: a code that names no character
// set is read in the one the library guesses among UTF-8, Shift_JIS and Latin-1, as both readers'
// libraries guess it; a code whose bytes fit none of the three (not well-formed UTF-8, not
// Shift_JIS, and holding a C1 control, which no printed text holds) is a binary code and has no
// text: it counts as no code, and the looks go on. Reading such bytes with replacement characters,
// or falling back to Latin-1, gave the two readers two texts for one code.
import {
  BarcodeFormat,
  type BitMatrix,
  type DecodeHintType,
  FormatException,
  Result,
  type ResultPoint,
} from '@zxing/library/esm/index';
import type DecoderResult from '@zxing/library/esm/core/common/DecoderResult';

const STRICT_UTF8 = new TextDecoder('utf-8', { fatal: true });

function well_formed_utf8(bytes: Uint8Array): boolean {
  try {
    STRICT_UTF8.decode(bytes);
    return true;
  } catch {
    return false;
  }
}

/** Whether the bytes may be Latin-1 text: none of them a C1 control (0x80 to 0x9F). */
function may_be_latin1(bytes: Uint8Array): boolean {
  return bytes.every((value) => value < 0x80 || value >= 0xa0);
}

/** Whether the bytes may be Shift_JIS text: single bytes, half-width katakana and well-formed pairs. */
function may_be_shift_jis(bytes: Uint8Array): boolean {
  let trailing = 0;
  for (const value of bytes) {
    if (trailing > 0) {
      if (value < 0x40 || value === 0x7f || value > 0xfc) return false;
      trailing -= 1;
    } else if (value === 0x80 || value === 0xa0 || value > 0xef) {
      return false;
    } else if (value > 0x7f && !(value > 0xa0 && value < 0xe0)) {
      trailing += 1;
    }
  }
  return trailing === 0;
}

/** Whether a code's bytes are text in one of the character sets the libraries guess among. */
export function readable_bytes(bytes: Uint8Array): boolean {
  return well_formed_utf8(bytes) || may_be_latin1(bytes) || may_be_shift_jis(bytes);
}

function joined(segments: Uint8Array[]): Uint8Array {
  const bytes = new Uint8Array(segments.reduce((sum, segment) => sum + segment.length, 0));
  segments.reduce((at, segment) => (bytes.set(segment, at), at + segment.length), 0);
  return bytes;
}

/** The library's QR decoder, as the looks use it. */
interface QrDecoder {
  decodeBitMatrix(bits: BitMatrix, hints: Map<DecodeHintType, unknown>): DecoderResult;
}

/** The QR code in BITS at POINTS; FormatException (no code) when its bytes are a binary code's. */
export function qr_result(decoder: QrDecoder, bits: BitMatrix, points: ResultPoint[], hints: Map<DecodeHintType, unknown>): Result {
  const decoded = decoder.decodeBitMatrix(bits, hints);
  if (!readable_bytes(joined(decoded.getByteSegments() ?? []))) throw new FormatException();
  const raw = decoded.getRawBytes();
  return new Result(decoded.getText(), raw, 8 * raw.length, points, BarcodeFormat.QR_CODE);
}

/**
 * A Code 128 barcode's text as the library gives it (an extended character, after FNC4, as its
 * Latin-1 letter); FormatException when its bytes are a binary code's.
 */
export function code128_text(text: string): string {
  if (!/[^\x00-\x7f]/.test(text)) return text;
  if (!readable_bytes(Uint8Array.from(text, (letter) => letter.charCodeAt(0)))) throw new FormatException();
  return text;
}
