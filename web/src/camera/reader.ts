// The camera code reader. It is loaded with a dynamic import the first time a camera starts,
// so the decoder stays out of the start-up bundle. Pure JavaScript: the page's policy allows
// no WebAssembly.
import {
  BarcodeFormat,
  BinaryBitmap,
  BrowserMultiFormatReader,
  ChecksumException,
  DecodeHintType,
  FormatException,
  GlobalHistogramBinarizer,
  HTMLCanvasElementLuminanceSource,
  HybridBinarizer,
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
 * The library's reader alternates plain and inverted pictures through one flag that every
 * picture it makes flips, and its fallback for a missed picture makes a second one; a missed
 * attempt then flips the flag twice, so once the attempts fall out of step (a slow machine's first
 * frames do it) every attempt reads the inverted picture and a plain card is never read again.
 * Each attempt here reads the frame as it is, with both binarizers, then inverted.
 */
class SteadyReader extends BrowserMultiFormatReader {
  override decode(element: HTMLVideoElement | HTMLImageElement): Result {
    this.getCaptureCanvasContext(element);
    if (element instanceof HTMLVideoElement) this.drawFrameOnCanvas(element);
    else this.drawImageOnCanvas(element);
    const plain = new HTMLCanvasElementLuminanceSource(this.getCaptureCanvas(element), false);
    const pictures = [
      () => new BinaryBitmap(new HybridBinarizer(plain)),
      () => new BinaryBitmap(new GlobalHistogramBinarizer(plain)),
      () => new BinaryBitmap(new HybridBinarizer(plain.invert())),
    ];
    let missed: unknown = null;
    for (const picture of pictures) {
      try {
        return this.decodeBitmap(picture());
      } catch (failure) {
        if (!(failure instanceof NotFoundException)) throw failure;
        missed = failure;
      }
    }
    throw missed;
  }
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
  const reader = new SteadyReader(hints, delay);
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
