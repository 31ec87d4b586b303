// The shared table of photographs, apart from photos.test.ts so that the two run side by side:
// each reads its photographs with every look, seconds apiece for the hardest.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { PNG } from 'pngjs';
import { frame_luminance, is_no_code, read_picture } from './reader';

/**
 * The table of photographs the core's reader is tested on too: the page and the core must agree
 * on each frame, so a card the camera finds is never answered "no code" by the check-in.
 */
const SHARED = path.join(path.dirname(fileURLToPath(import.meta.url)), '../../../tests/fixtures/code-photos');
const shared_cases: { file: string; format: string; text: string }[] = JSON.parse(
  fs.readFileSync(path.join(SHARED, 'cases.json'), 'utf8'),
).cases;

describe('the camera reader on the photographs shared with the core', () => {
  it.each(shared_cases.map((entry) => [entry.file, entry.format, entry.text] as const))(
    'reads %s (%s) as the core does',
    (file, format, text) => {
      const { width, height, data } = PNG.sync.read(fs.readFileSync(path.join(SHARED, file)));
      const rgba = new Uint8ClampedArray(width * height * 4);
      // The photographs are stored as the page sends a frame (RGB); the reader takes RGBA.
      const channels = data.length / (width * height);
      for (let i = 0; i < width * height; i++) {
        for (let c = 0; c < 3; c++) rgba[i * 4 + c] = data[i * channels + c];
        rgba[i * 4 + 3] = 255;
      }
      let read: string | null;
      try {
        read = read_picture(frame_luminance(rgba, width, height)).getText();
      } catch (miss) {
        if (!is_no_code(miss)) throw miss;
        read = null;
      }
      const card = format === 'QR Code' || format === 'Code 128';
      expect(read).toBe(card ? text : null);
    },
  );
});
