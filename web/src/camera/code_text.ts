// A code's text, by one rule that the core's reader follows too: the bytes the code carries read as
// UTF-8, strictly; a QR code's bytes that are not UTF-8 but are Shift_JIS (the character set of
// the QR code's own kanji, which Japanese codes use in their byte segments without saying so) read
// as Shift_JIS, strictly. A code whose bytes are neither (a binary QR code, a Code 128 barcode with
// Latin-1 characters that spell no UTF-8) has no text: it counts as no code, and the looks go on.
// Guessing from the bytes, as the library does, or putting replacement characters where bytes do
// not read, would give the two readers two texts for one code.
import {
  BarcodeFormat,
  type BitMatrix,
  DecodeHintType,
  FormatException,
  Result,
  type ResultPoint,
} from '@zxing/library/esm/index';
import type DecoderResult from '@zxing/library/esm/core/common/DecoderResult';

const STRICT_UTF8 = new TextDecoder('utf-8', { fatal: true });
const STRICT_SHIFT_JIS = new TextDecoder('shift_jis', { fatal: true });

function reads_as(decoder: TextDecoder, bytes: Uint8Array): boolean {
  try {
    decoder.decode(bytes);
    return true;
  } catch {
    return false;
  }
}

/** BYTES read as UTF-8; throws FormatException (no code) when they are not UTF-8. */
function utf8_text(bytes: Uint8Array): string {
  if (!reads_as(STRICT_UTF8, bytes)) throw new FormatException();
  return STRICT_UTF8.decode(bytes);
}

/** The library's QR decoder, as the looks use it. */
interface QrDecoder {
  decodeBitMatrix(bits: BitMatrix, hints: Map<DecodeHintType, unknown>): DecoderResult;
}

/**
 * The QR code in BITS (its modules, as the library's decoder takes them) at POINTS: its byte
 * segments read as UTF-8, or as Shift_JIS when they are not UTF-8; FormatException when they are
 * neither. HINTS are the decoder's own.
 */
export function qr_result(decoder: QrDecoder, bits: BitMatrix, points: ResultPoint[], hints: Map<DecodeHintType, unknown>): Result {
  // The decoder takes the mask off the modules it is given: a second reading needs them as they were.
  const read = (set: string, modules: BitMatrix) =>
    decoder.decodeBitMatrix(modules, new Map([...hints, [DecodeHintType.CHARACTER_SET, set]]));
  let decoded = read('UTF-8', bits.clone());
  const segments = decoded.getByteSegments() ?? [];
  if (!segments.every((segment) => reads_as(STRICT_UTF8, segment))) {
    if (!segments.every((segment) => reads_as(STRICT_SHIFT_JIS, segment))) throw new FormatException();
    decoded = read('SHIFT_JIS', bits);
  }
  const raw = decoded.getRawBytes();
  return new Result(decoded.getText(), raw, 8 * raw.length, points, BarcodeFormat.QR_CODE);
}

/**
 * A Code 128 barcode's text: the library gives each character's byte (an extended character,
 * after FNC4, as its Latin-1 letter); those bytes read as UTF-8, or FormatException.
 */
export function code128_text(text: string): string {
  if (!/[^\x00-\x7f]/.test(text)) return text;
  return utf8_text(Uint8Array.from(text, (letter) => letter.charCodeAt(0)));
}
