import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { PNG } from 'pngjs';
import { frame_luminance, is_no_code, read_picture } from './reader';

// The tests' made camera frames live beside the core's tests, so both readers are held to the same pixels.
const MADE = path.join(path.dirname(fileURLToPath(import.meta.url)), '../../../tests/fixtures/camera-frames');

/** The text the reader reads in the made frame NAME (tests/fixtures/camera-frames), or null. */
export function read_made_frame(name: string): string | null {
  const { width, height, data } = PNG.sync.read(fs.readFileSync(path.join(MADE, name)));
  try {
    return read_picture(frame_luminance(new Uint8ClampedArray(data), width, height)).getText();
  } catch (miss) {
    if (!is_no_code(miss)) throw miss;
    return null;
  }
}
