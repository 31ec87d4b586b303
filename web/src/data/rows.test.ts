import { describe, expect, it } from 'vitest';
import type { Row } from '../page/types';
import { keep_unchanged_rows, same_value } from './rows';

const student = (id: string, extra: Row = {}): Row => ({ id, name: `Student ${id}`, status: 'active', classIds: ['c1'], ...extra });

describe('a list read again keeps the rows that did not change', () => {
  it.each([
    ['the same list', ['a', 'b', 'c'], ['a', 'b', 'c'], []],
    ['a row added in front, the rest shifted', ['a', 'b'], ['z', 'a', 'b'], ['z']],
    ['a row removed', ['a', 'b', 'c'], ['a', 'c'], []],
    ['rows in another order', ['a', 'b', 'c'], ['c', 'a', 'b'], []],
  ])('%s', async (_, before, after, added) => {
    const previous = before.map((id) => student(id));
    const fresh = after.map((id) => student(id));
    const read = fresh.slice();
    const kept = await keep_unchanged_rows(previous, fresh);
    // Always the new list, so whatever is made from a list is made again.
    expect(kept).not.toBe(previous);
    expect(kept).toEqual(read);
    kept.forEach((row, index) => {
      if (added.includes(String(row.id))) expect(row).toBe(read[index]);
      else expect(row).toBe(previous.find((old) => old.id === row.id));
    });
  });

  it('takes the new row wherever anything in it changed', async () => {
    const changes: Row[] = [
      { status: 'inactive' },
      { classIds: ['c1', 'c2'] },
      { classIds: [] },
      { photo: null },
      { guardian: { name: 'G', phone: '1' } },
    ];
    const previous = changes.map((_, index) => student(String(index), { guardian: { name: 'G', phone: '0' } }));
    const fresh = changes.map((change, index) => student(String(index), { guardian: { name: 'G', phone: '0' }, ...change }));
    const read = fresh.slice();
    const kept = await keep_unchanged_rows(previous, fresh);
    kept.forEach((row, index) => expect(row).toBe(read[index]));
  });

  it('takes the new row when an id repeats or is missing', async () => {
    const previous = [student('a', { n: 1 }), { name: 'no id' } as Row];
    const fresh = [student('a', { n: 2 }), student('a', { n: 1 }), { name: 'no id' } as Row];
    const read = fresh.slice();
    const kept = await keep_unchanged_rows(previous, fresh);
    expect(kept[0]).toBe(read[0]);
    expect(kept[1]).toBe(previous[0]);
    expect(kept[2]).toBe(read[2]);
  });

  it('compares a whole institute a slice at a time', async () => {
    const previous = Array.from({ length: 100_000 }, (_, index) => student(String(index)));
    const fresh: Row[] = previous.map((row) => ({ ...row, classIds: [...(row.classIds as string[])] }));
    fresh[500] = { ...fresh[500], status: 'inactive' };
    const changed = fresh[500];
    let turns = 0;
    let running = true;
    // Another task gets its turn while the rows are compared.
    const other = (async () => {
      while (running) {
        await new Promise((resolve) => setTimeout(resolve, 0));
        turns += 1;
      }
    })();
    const kept = await keep_unchanged_rows(previous, fresh);
    running = false;
    await other;
    expect(kept.filter((row, index) => row !== previous[index])).toEqual([changed]);
    expect(turns).toBeGreaterThan(0);
  });
});

describe('same_value', () => {
  it.each([
    [1, 1, true],
    ['1', 1, false],
    [null, undefined, false],
    [null, {}, false],
    [[1, [2]], [1, [2]], true],
    [[1, 2], [2, 1], false],
    [[], {}, false],
    [{ a: 1, b: 2 }, { a: 1, b: 2 }, true],
    [{ a: 1, b: 2 }, { b: 2, a: 1 }, false],
    [{ a: 1 }, { a: 1, b: undefined }, false],
  ])('%j and %j: %s', (a, b, same) => {
    expect(same_value(a, b)).toBe(same);
  });
});
