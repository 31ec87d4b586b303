import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { PNG } from 'pngjs';
import { frame_luminance, is_no_code, read_picture } from './reader';
import { MOST_SAMPLINGS, samplings_spent } from './qr_sampling';

const FIXTURES = path.join(path.dirname(fileURLToPath(import.meta.url)), 'test-fixtures');

/** ImageMagick's steps for a photograph of WIDTH × HEIGHT. */
type Steps = (width: number, height: number) => string[];

/** The photograph NAME as a camera frame after ImageMagick's STEPS, read as the page reads it. */
function read_photograph(name: string, steps: Steps): string | null {
  const file = path.join(FIXTURES, fs.readdirSync(FIXTURES).find((entry) => entry.startsWith(`${name}.`) && !entry.endsWith('.txt'))!);
  const [photo_width, photo_height] = execFileSync('identify', ['-format', '%w %h', file]).toString().split(' ').map(Number);
  const png = execFileSync('convert', [file, ...steps(photo_width, photo_height), '-depth', '8', 'png32:-']);
  const { width, height, data } = PNG.sync.read(png);
  try {
    return read_picture(frame_luminance(new Uint8ClampedArray(data), width, height)).getText();
  } catch (miss) {
    if (is_no_code(miss)) return null;
    throw miss;
  }
}

const expected = (name: string) => fs.readFileSync(path.join(FIXTURES, `${name}.txt`), 'utf8');

/** ImageMagick's steps that turn a photograph by DEGREES on a grey desk. */
const turned = (degrees: number): Steps => () => ['-background', '#7d838a', '-rotate', String(degrees)];
/**
 * ImageMagick's steps that show a photograph in perspective: its top edge (or, SIDEWAYS, its left
 * edge) drawn 70% as long, as a card tipped away from the camera shows.
 */
const slanted = (sideways: boolean): Steps => (w, h) => {
  const corners = sideways
    ? `0,0 0,${0.15 * h}  ${w},0 ${w},0  0,${h} 0,${0.85 * h}  ${w},${h} ${w},${h}`
    : `0,0 ${0.15 * w},0  ${w},0 ${0.85 * w},0  0,${h} 0,${h}  ${w},${h} ${w},${h}`;
  return ['-virtual-pixel', 'background', '-background', '#7d838a', '-distort', 'Perspective', corners];
};

describe('the camera reader on photographs of QR codes held turned', () => {
  it.each([
    ['qrcode-2-1', 45],
    ['qrcode-2-2', 45],
    ['qrcode-2-7', 45],
    ['qrcode-2-11', 45],
    ['qrcode-2-25', 45],
    ['qrcode-3-14', 45],
    ['qrcode-3-16', 45],
  ])('reads %s turned %i°', (name, degrees) => {
    expect(read_photograph(name, turned(degrees))).toBe(expected(name));
  });
});

describe('the camera reader on photographs of QR codes seen in perspective', () => {
  it.each([
    ['qrcode-2-1', false],
    ['qrcode-2-7', true],
    ['qrcode-3-16', true],
    // Codes whose fourth corner lies where neither the library's alignment search nor a
    // parallelogram of the three finder patterns puts it.
    ['qrcode-2-29', true],
    ['qrcode-3-11', false],
    ['qrcode-3-19', true],
    // A code tipped so far that its corners lie further from a right triangle's than most.
    ['qrcode-3-14', false],
  ])('reads %s tipped away (sideways: %s)', (name, sideways) => {
    expect(read_photograph(name, slanted(sideways))).toBe(expected(name));
  });
});

describe('the camera reader on photographs of QR codes whose third corner the finder misses', () => {
  // The library's finder sees two of the three finder patterns: the third, tipped away or
  // turned, is drawn wider than high, or crossed by the stain of a worn print.
  it.each([
    ['qrcode-3-29', 'tipped away', slanted(false)],
    // Its third corner lies far from where a square code's would, past a finder-like pattern in its data.
    ['qrcode-3-42', 'tipped away', slanted(false)],
    ['qrcode-6-4', 'turned 45°', turned(45)],
  ] as [string, string, Steps][])('reads %s %s', (name, _how, steps) => {
    expect(read_photograph(name, steps)).toBe(expected(name));
  });
});

describe('the camera reader on photographs of QR codes whose corners it places wrongly when tipped', () => {
  // The finder sees the corners, but the codes' modules are sampled from the wrong places however
  // the three seen are combined; stretched back as the card would be seen square on, they read.
  it.each([
    ['qrcode-3-21', 'tipped away', slanted(false)],
    ['qrcode-3-21', 'tipped away sideways', slanted(true)],
    ['qrcode-4-34', 'tipped away', slanted(false)],
    ['qrcode-5-01', 'tipped away', slanted(false)],
    ['qrcode-2-25', 'turned -20°', turned(-20)],
    ['qrcode-4-34', 'turned -20°', turned(-20)],
    ['qrcode-5-01', 'turned 15°', turned(15)],
    // The finder sees one of these corners along a single row only.
    ['qrcode-6-13', 'turned -20°', turned(-20)],
    ['qrcode-6-14', 'turned -20°', turned(-20)],
  ] as [string, string, Steps][])('reads %s %s', (name, _how, steps) => {
    expect(read_photograph(name, steps)).toBe(expected(name));
  });
});

describe('the camera reader on small photographs of QR codes held at an angle', () => {
  // Frames of at most 240 pixels a side, the modules two or three pixels wide: tipped, each
  // corner square's rings blur together for the finder, and at twice the size they part again.
  it.each([
    ['qrcode-2-25', 'tipped away', slanted(false)],
    ['qrcode-4-34', 'tipped away sideways', slanted(true)],
    ['qrcode-4-41', 'tipped away', slanted(false)],
    ['qrcode-4-41', 'tipped away sideways', slanted(true)],
  ] as [string, string, Steps][])('reads %s %s', (name, _how, steps) => {
    expect(read_photograph(name, steps)).toBe(expected(name));
  });
});

describe('the camera reader\'s QR samplings on photographs as taken', () => {
  // Each sampling places a code's modules from three corners and decodes them, and a frame may
  // cost MOST_SAMPLINGS. Of the hundreds of places a code's fourth corner may lie, only those that
  // put its timing lines and alignment patterns where the photograph draws them are decoded: a
  // photograph read late (it once took 9,300 samplings, past the budget, and was lost) and one
  // that no reader reads spend a small part of it.
  it.each([
    ['qrcode-4-13', true],
    ['qrcode-4-08', false],
  ])('%s (read: %s) costs at most a quarter of the budget', (name, read) => {
    expect(read_photograph(name, () => [])).toBe(read ? expected(name) : null);
    expect(samplings_spent()).toBeLessThanOrEqual(MOST_SAMPLINGS / 4);
  });
});

describe('the camera reader on photographs of Code 128 barcodes held turned', () => {
  it.each([
    ['code128-2-04', 45],
    ['code128-3-1', 15],
    // Tipped a little in the photograph as well: turned level, the bars still lean too much for
    // rows averaged along them.
    ['code128-2-09', 15],
    ['code128-2-09', 45],
    ['code128-2-11', 15],
  ])('reads %s turned %i°', (name, degrees) => {
    expect(read_photograph(name, turned(degrees))).toBe(expected(name));
  });
});

describe('the camera reader on photographs of codes that read at half their size', () => {
  // Codes filling a small frame, their modules and bars many pixels wide with soft edges and
  // sensor noise: at a quarter of the pixels the noise is averaged away and the edges sharpen.
  it.each([
    ['code128-3-1', 'turned -20°', turned(-20)],
    ['code128-3-2', 'turned 15°', turned(15)],
  ] as [string, string, Steps][])('reads %s %s', (name, _how, steps) => {
    expect(read_photograph(name, steps)).toBe(expected(name));
  });
});

describe('the camera reader on photographs of codes under uneven light', () => {
  // Glare on a glossy print, or light falling off across the card: with each pixel divided by the
  // light on it, ink and paper keep their contrast throughout.
  it.each([
    ['code128-2-03', 'turned 15°', turned(15)],
    ['qrcode-3-04', 'tipped away', slanted(false)],
    ['qrcode-4-08', 'tipped away', slanted(false)],
  ] as [string, string, Steps][])('reads %s %s', (name, _how, steps) => {
    expect(read_photograph(name, steps)).toBe(expected(name));
  });
});

describe('the camera reader on photographs of QR codes read once turned upright by their corners', () => {
  // The finder sees the three corners aslant but the modules are missed; turned upright by the
  // line between the top two, every row crosses the finder patterns square.
  it.each([
    ['qrcode-3-21', 'turned 15°', turned(15)],
  ] as [string, string, Steps][])('reads %s %s', (name, _how, steps) => {
    expect(read_photograph(name, steps)).toBe(expected(name));
  });
});

describe('the camera reader on photographs of Code 128 barcodes cut close at the picture\'s edge', () => {
  it.each([
    ['code128-1-5', 'as taken', () => []],
    ['code128-3-1', 'as taken', () => []],
    ['code128-3-1', 'tipped away sideways', slanted(true)],
    // Five modules of light after its stop code, where the symbology asks for ten.
    ['code128-1-5', 'tipped away', slanted(false)],
    ['code128-1-5', 'turned 45°', turned(45)],
  ] as [string, string, Steps][])('reads %s %s', (name, _how, steps) => {
    expect(read_photograph(name, steps)).toBe(expected(name));
  });
});

describe('the camera reader on photographs of Code 128 barcodes close to the edge of their paper', () => {
  // Little paper before the start code, then the grey desk: each row's own threshold, set between
  // the bars and the paper, cuts the desk as dark, and only rows cut by the light around each
  // pixel see light before the start code.
  it.each([
    ['code128-3-2', 'turned 45°', turned(45)],
    ['code128-3-2', 'turned -20°', turned(-20)],
  ] as [string, string, Steps][])('reads %s %s', (name, _how, steps) => {
    expect(read_photograph(name, steps)).toBe(expected(name));
  });
});

describe('the camera reader on photographs of Code 128 barcodes seen in perspective', () => {
  it.each([
    ['code128-2-02', false],
    ['code128-2-04', false],
    ['code128-2-09', false],
    ['code128-2-09', true],
    ['code128-2-11', false],
    ['code128-2-11', true],
    // Its bars come out too wide for the library's matcher in every row that crosses them all.
    ['code128-2-12', false],
    // Tipped about their long edge, their bars fan out and no row crosses them all.
    ['code128-2-37', false],
    ['code128-3-1', false],
  ])('reads %s tipped away (sideways: %s)', (name, sideways) => {
    expect(read_photograph(name, slanted(sideways))).toBe(expected(name));
  });
});
