import type { Row } from '../page/types';

/** A member of a row the native side sent, as text: a text as it is, any other value written out, a missing one empty. */
export function text_of(value: unknown): string {
  return typeof value === 'string' ? value : value === null || value === undefined ? '' : String(value);
}

/** Whether two values the native side sent (texts, numbers, flags, null, arrays and plain objects) are the same. */
export function same_value(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  if (Array.isArray(a)) {
    const other = b as unknown[];
    if (a.length !== other.length) return false;
    for (let i = 0; i < a.length; i += 1) if (!same_value(a[i], other[i])) return false;
    return true;
  }
  const left = a as Record<string, unknown>;
  const right = b as Record<string, unknown>;
  const keys = Object.keys(left);
  const otherKeys = Object.keys(right);
  if (keys.length !== otherKeys.length) return false;
  for (let i = 0; i < keys.length; i += 1) {
    // The same members in the same order, so a row taken over lists its members as the new one would.
    if (keys[i] !== otherKeys[i] || !same_value(left[keys[i]], right[keys[i]])) return false;
  }
  return true;
}

// The rows of a whole list are compared a slice at a time, with the page free to draw between.
const SLICE_MS = 8;

/** Answers in a new task: a message to a port of our own is not clamped as nested timeouts are. */
function next_task(): Promise<void> {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}

/**
 * FRESH, a list just read again, with every row that is the same as in PREVIOUS, the list it
 * replaces, taken from PREVIOUS. Each read of the whole student list makes 100,000 new rows. The
 * script engine moves what a screen has held for a while to its older generation, which it frees
 * only now and then, so the rows replaced by equal ones after every saved change would pile up
 * there, hundreds of megabytes over a few changes. The equal rows just read are let go instead,
 * while they are young and cheap to free. FRESH itself is answered, a new list as any read is, so
 * whatever is made from a list is made again.
 */
export async function keep_unchanged_rows<T extends Row>(previous: readonly T[], fresh: T[]): Promise<T[]> {
  if (previous.length === 0) return fresh;
  let byId: Map<unknown, T> | null = null;
  let deadline = performance.now() + SLICE_MS;
  // Whether this step ends a slice; the caller then waits for the next task.
  const sliceEnds = (step: number) => step % 512 === 511 && performance.now() >= deadline;
  const nextSlice = async () => {
    await next_task();
    deadline = performance.now() + SLICE_MS;
  };
  for (let i = 0; i < fresh.length; i += 1) {
    if (sliceEnds(i)) await nextSlice();
    const row = fresh[i];
    let before: T | undefined = previous[i];
    if (before === undefined || before.id !== row.id) {
      // A row added or removed shifts the rest: they are found by id. The index of a whole
      // institute is itself a tenth of a second of work, so it is made in slices too.
      if (byId === null) {
        byId = new Map();
        for (let k = 0; k < previous.length; k += 1) {
          if (sliceEnds(k)) await nextSlice();
          const old = previous[k];
          if (old.id !== undefined && !byId.has(old.id)) byId.set(old.id, old);
        }
      }
      before = row.id === undefined ? undefined : byId.get(row.id);
    }
    if (before !== undefined && before !== row && same_value(before, row)) fresh[i] = before;
  }
  return fresh;
}
