// The camera code reader. It is loaded with a dynamic import the first time a camera starts,
// so the decoder stays out of the start-up bundle. Pure JavaScript: the page's policy allows
// no WebAssembly.
import {
  BarcodeFormat,
  BrowserMultiFormatReader,
  ChecksumException,
  DecodeHintType,
  FormatException,
  NotFoundException,
  type Result,
} from '@zxing/library';

/** Called after every decoding attempt with a result or the attempt's error. */
export type AttemptCallback = (result: Result | null, error: unknown) => void;

export interface ContinuousDecoding {
  /** Ends the decoding loop and stops the video tracks of the stream it was given. */
  stop(): void;
}

/** Whether an attempt's error only means that this picture held no readable code. */
export function is_no_code(error: unknown): boolean {
  return error instanceof NotFoundException || error instanceof ChecksumException || error instanceof FormatException;
}

/**
 * Decodes QR codes and Code 128 barcodes from a stream shown in a video element, one attempt
 * every `delay` milliseconds, found or not (the library would otherwise retry a miss at once
 * and keep a processor core busy).
 */
export async function decode_continuously(
  stream: MediaStream,
  video: HTMLVideoElement,
  delay: number,
  onAttempt: AttemptCallback,
): Promise<ContinuousDecoding> {
  const hints = new Map<DecodeHintType, unknown>([
    [DecodeHintType.POSSIBLE_FORMATS, [BarcodeFormat.QR_CODE, BarcodeFormat.CODE_128]],
  ]);
  const reader = new BrowserMultiFormatReader(hints, delay);
  reader.timeBetweenDecodingAttempts = delay;
  let stopped = false;
  const decoding = {
    stop: () => {
      stopped = true;
      // Ends the loop and lets go of the video element and its listeners.
      reader.reset();
    },
  };
  // The library reports an unexpected failure to the console and ends its loop; the callback
  // has already received it by then.
  await reader.decodeFromStream(stream, video, (result, error) => {
    if (!stopped) onAttempt(result, error);
  });
  return decoding;
}
