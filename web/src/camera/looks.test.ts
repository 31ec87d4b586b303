// The page reader's list of looks against the readers' table ("looks" in data/camera_reader.json),
// which the core's frame reader is held to as well: a look added, dropped or moved on one side
// only would let the page send a frame the check-in then refuses. And the evidence that gates the
// looks for a QR code's corners, counted on grey frames (tests/fixtures/corner-counts) as the
// core's reader is held to count it too.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { PNG } from 'pngjs';
import { RGBLuminanceSource } from '@zxing/library/esm/index';
import table from '../../../data/camera_reader.json';
import { counts_show_corners, counts_show_one_code, FRAME_LOOKS, PICTURE_LOOK_NAMES, PICTURE_LOOKS_ELSEWHERE } from './reader';
import { finder_pattern_counts } from './qr_corners';

const COUNTED = path.join(path.dirname(fileURLToPath(import.meta.url)), '../../../tests/fixtures/corner-counts');
const counted: { file: string; plain: number; negative: number; showsCorners: boolean; oneCode: boolean }[] = JSON.parse(
  fs.readFileSync(path.join(COUNTED, 'counts.json'), 'utf8'),
).frames;

describe('the looks at a frame', () => {
  it('are the readers\' table\'s, each once, in its order', () => {
    const listed = table.looks.map((look) => look.name);
    expect(new Set(listed).size).toBe(listed.length);
    for (const look of table.looks) expect(look.gate).not.toBe('');
    expect(FRAME_LOOKS).toEqual(listed);
  });

  it('inside each picture are the table\'s "pictureLooks" in its order, those it takes elsewhere kept in place', () => {
    const listed = table.pictureLooks.map((look) => look.name);
    expect(new Set(listed).size).toBe(listed.length);
    for (const look of table.pictureLooks) expect(look.gate).not.toBe('');
    expect(PICTURE_LOOK_NAMES).toEqual(listed);
    const elsewhere = table.pictureLooks.filter((look) => 'elsewhere' in look && look.elsewhere && 'page' in look.elsewhere);
    expect(PICTURE_LOOKS_ELSEWHERE).toEqual(elsewhere.map((look) => look.name));
  });

  it.each(counted.map((frame) => [frame.file, frame] as const))(
    'are gated on the finder-like patterns %s shows, counted as the core counts them',
    (file, frame) => {
      const { width, height, data } = PNG.sync.read(fs.readFileSync(path.join(COUNTED, file)));
      // Grey frames: each pixel's level as it is, whatever channels the decoder gives.
      const channels = data.length / (width * height);
      const levels = new Uint8ClampedArray(width * height);
      for (let i = 0; i < width * height; i += 1) levels[i] = data[i * channels];
      const counts = finder_pattern_counts(new RGBLuminanceSource(levels, width, height));
      expect({ plain: counts.plain, negative: counts.negative }).toEqual({ plain: frame.plain, negative: frame.negative });
      expect(counts_show_corners(counts)).toBe(frame.showsCorners);
      expect(counts_show_one_code(counts)).toBe(frame.oneCode);
    },
  );
});
