import { PNG } from 'pngjs';
import { describe, expect, it } from 'vitest';
import { frame_levels, frame_png_base64 } from './frame_png';
import { scaled_size } from './reporting';

/** RGBA pixels of random colour, the hardest picture to pack; a few transparent. */
function noisy_rgba(width: number, height: number): Uint8ClampedArray {
  const rgba = new Uint8ClampedArray(width * height * 4);
  let state = 0x2545f491;
  for (let i = 0; i < rgba.length; i += 1) {
    state ^= state << 13;
    state ^= state >>> 17;
    state ^= state << 5;
    rgba[i] = state & 0xff;
  }
  for (let i = 3; i < rgba.length; i += 4 * 97) rgba[i] = 0;
  return rgba;
}

describe('the frame handed over', () => {
  it.each([
    [1, 1],
    [3, 2],
    [257, 300],
  ])('is a grey PNG of the picture’s light at %i × %i', (width, height) => {
    const rgba = noisy_rgba(width, height);
    const png = PNG.sync.read(Buffer.from(frame_png_base64(rgba, width, height), 'base64'));
    expect([png.width, png.height]).toEqual([width, height]);
    const levels = frame_levels(rgba, width, height);
    const grey = Uint8Array.from({ length: width * height }, (_, i) => png.data[4 * i]);
    expect(grey).toEqual(Uint8Array.from(levels));
    // Transparent parts as white, as a printed card would be.
    expect(levels[0]).toBe(0xff);
  });

  it('fits the check-in’s 4,000,000 characters for the largest frame whatever it shows', () => {
    const { width, height } = scaled_size(4000, 4000);
    expect(width * height).toBe(1280 * 1280);
    expect(frame_png_base64(noisy_rgba(width, height), width, height).length).toBeLessThan(2_200_000);
  });
});
