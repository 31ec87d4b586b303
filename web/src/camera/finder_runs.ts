// A QR finder pattern's proportions along one line: five runs (dark, light, dark, light, dark) of
// 1:1:3:1:1 modules. The looks weigh them with different slack, named here side by side.

/** How far each run may stray from its share, in modules (and pixels), for one use. */
export interface FinderSlack {
  /** For each outer run, in modules. */
  outer: number;
  /** For the centre run, in modules. */
  centre: number;
  /** Added to both, in pixels: a run's ends fall within a pixel of the true edges. */
  pixels: number;
  /** Whether a run exactly that far off still counts. */
  inclusive: boolean;
}

/** Loosely, for the search along a line for a third pattern the finder missed. */
export const LOOSE: FinderSlack = { outer: 0.7, centre: 2, pixels: 0, inclusive: false };
/** Within half a module, the centre three halves, for the search of the whole picture by rows. */
export const HALF_MODULE: FinderSlack = { outer: 0.5, centre: 1.5, pixels: 0, inclusive: false };
/** As the core's reader weighs them: half a module and half a pixel, the centre twice that. */
export const AS_CORE: FinderSlack = { outer: 0.5, centre: 1, pixels: 0.5, inclusive: true };

/**
 * Whether five RUNS have a finder pattern's 1:1:3:1:1 within SLACK; with `whole`, every run at
 * least a pixel and the five at least seven.
 */
export function finder_proportions(runs: ArrayLike<number>, slack: FinderSlack, whole = true): boolean {
  let total = 0;
  for (let i = 0; i < 5; i += 1) {
    if (whole && runs[i] === 0) return false;
    total += runs[i];
  }
  if (whole && total < 7) return false;
  const module_size = total / 7;
  for (let i = 0; i < 5; i += 1) {
    const share = i === 2 ? 3 : 1;
    const allowed = (i === 2 ? slack.centre : slack.outer) * module_size + (i === 2 ? 2 : 1) * slack.pixels;
    const off = Math.abs(runs[i] - share * module_size);
    if (slack.inclusive ? off > allowed : off >= allowed) return false;
  }
  return true;
}
