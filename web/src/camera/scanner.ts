// The camera's reading loop. It is loaded with a dynamic import the first time a camera starts,
// so it stays out of the start-up bundle; the reader itself runs in a worker, so a frame that
// takes long to read (a sheet of cards in view) never holds up the page.

/** One frame for the worker: its pixels as a canvas gives them (RGBA). */
export interface FrameRequest {
  pixels: Uint8ClampedArray;
  width: number;
  height: number;
}

/** The worker's answer: the code's text, or null with the reader's failure when it failed. */
export interface FrameAnswer {
  text: string | null;
  failure?: string;
}

/** Called after every decoding attempt with the code's text or the attempt's failure. */
export type AttemptCallback = (text: string | null, failure: Error | null) => void;

export interface ContinuousDecoding {
  /** Ends the decoding loop and its worker and stops the video tracks of the stream. */
  stop(): void;
}

/**
 * Shows the stream in the video element and reads QR codes and Code 128 barcodes from it, one
 * frame every `delay` milliseconds after the last one's answer, found or not (reading at once
 * again would keep a processor core busy). A failure of the reader other than finding no code
 * is the last attempt: it goes to onAttempt and the loop ends.
 */
export async function decode_continuously(
  stream: MediaStream,
  video: HTMLVideoElement,
  delay: number,
  onAttempt: AttemptCallback,
): Promise<ContinuousDecoding> {
  const worker = new Worker(new URL('./reader.worker.ts', import.meta.url), { type: 'module' });
  const canvas = document.createElement('canvas');
  const context = canvas.getContext('2d', { willReadFrequently: true });
  let stopped = false;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const decoding = {
    stop: () => {
      stopped = true;
      clearTimeout(timer);
      worker.terminate();
      stream.getTracks().forEach((track) => track.stop());
      video.srcObject = null;
    },
  };
  if (context === null) {
    decoding.stop();
    throw new Error('Canvas unavailable.');
  }

  const next = () => {
    if (!stopped) timer = setTimeout(attempt, delay);
  };
  const attempt = () => {
    if (stopped) return;
    const { videoWidth: width, videoHeight: height } = video;
    // No picture yet (the stream is starting): nothing to read this time.
    if (width === 0 || height === 0) {
      next();
      return;
    }
    canvas.width = width;
    canvas.height = height;
    context.drawImage(video, 0, 0, width, height);
    const { data } = context.getImageData(0, 0, width, height);
    const request: FrameRequest = { pixels: data, width, height };
    worker.postMessage(request, [data.buffer]);
  };
  worker.onmessage = ({ data }: MessageEvent<FrameAnswer>) => {
    if (stopped) return;
    if (data.failure !== undefined) {
      onAttempt(null, new Error(data.failure));
      decoding.stop();
      return;
    }
    onAttempt(data.text, null);
    next();
  };
  worker.onerror = (event) => {
    if (stopped) return;
    event.preventDefault();
    onAttempt(null, new Error(event.message || 'The camera reader could not start.'));
    decoding.stop();
  };

  video.srcObject = stream;
  try {
    await video.play();
  } catch (failure) {
    decoding.stop();
    throw failure;
  }
  next();
  return decoding;
}
