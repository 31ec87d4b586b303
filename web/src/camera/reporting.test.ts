import { describe, expect, it } from 'vitest';
import { REPEAT_MS, scaled_size, should_report, type LastReport } from './reporting';

describe('camera reports', () => {
  it('reports a code held still once every two seconds and a change of code at once', () => {
    const last: LastReport = { text: '', at: 0 };
    const seen = (
      [
        ['A', 1_000],
        ['A', 1_200],
        ['A', 1_000 + REPEAT_MS - 1],
        ['A', 1_000 + REPEAT_MS],
        ['B', 3_100],
        ['A', 3_200],
        ['A', 3_400],
      ] as const
    ).filter(([text, now]) => should_report(last, text, now));
    expect(seen).toEqual([
      ['A', 1_000],
      ['A', 3_000],
      ['B', 3_100],
      ['A', 3_200],
    ]);
  });

  it.each([
    [1920, 1080, 1280, 720],
    [640, 480, 640, 480],
    [1080, 1920, 720, 1280],
    [1281, 3, 1280, 3],
    [0, 0, 0, 0],
  ])('a %i × %i picture gives a %i × %i frame', (width, height, frameWidth, frameHeight) => {
    expect(scaled_size(width, height)).toEqual({ width: frameWidth, height: frameHeight });
  });
});
