// What the camera hands over, decided without the camera so it can be checked on its own.
import table from '../../../data/camera_reader.json';

/** Milliseconds before the same text is reported again. */
export const REPEAT_MS = 2000;
/** The longest side of a frame handed over in frame mode. */
export const FRAME_SIDE: number = table.longestFrameSide;

export interface LastReport {
  text: string;
  at: number;
}

/**
 * Whether a decoded text is reported now: a new text at once, the same text again only after
 * two seconds. A reported text becomes the last report.
 */
export function should_report(last: LastReport, text: string, now: number): boolean {
  if (text === last.text && now - last.at < REPEAT_MS) return false;
  last.text = text;
  last.at = now;
  return true;
}

/** A frame's size: the picture scaled down so its longer side is at most 1,280 px, never enlarged. */
export function scaled_size(width: number, height: number): { width: number; height: number } {
  const longer = Math.max(width, height);
  const scale = longer > 0 ? Math.min(1, FRAME_SIDE / longer) : 1;
  return { width: Math.round(width * scale), height: Math.round(height * scale) };
}
