// The camera's worker: reads each frame it is given and answers with the code's text, null when
// the frame holds none, or the reader's failure. A frame with many codes in view costs far more
// than one; here that cost never holds up the page.
import { frame_luminance, is_no_code, read_picture } from './reader';
import type { FrameAnswer, FrameRequest } from './scanner';

const scope = self as unknown as {
  onmessage: ((event: MessageEvent<FrameRequest>) => void) | null;
  postMessage(answer: FrameAnswer): void;
};

scope.onmessage = ({ data: { pixels, width, height } }) => {
  try {
    scope.postMessage({ text: read_picture(frame_luminance(pixels, width, height)).getText() });
  } catch (failure) {
    scope.postMessage(is_no_code(failure) ? { text: null } : { text: null, failure: String(failure) });
  }
};
