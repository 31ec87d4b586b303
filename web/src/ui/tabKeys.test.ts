import { describe, expect, it } from 'vitest';
import { tab_for_key } from './tabKeys';

describe('tab_for_key', () => {
  it.each([
    ['ArrowRight', 0, 1],
    ['ArrowRight', 2, 0],
    ['ArrowLeft', 1, 0],
    ['ArrowLeft', 0, 2],
    ['Home', 2, 0],
    ['End', 0, 2],
  ])('%s from tab %i of three goes to tab %i', (key, index, target) => {
    expect(tab_for_key(key, index, 3)).toBe(target);
  });

  it('leaves every other key, and names of the object prototype, to the browser', () => {
    for (const key of ['Enter', 'Tab', 'ArrowDown', 'toString', 'constructor']) expect(tab_for_key(key, 1, 3)).toBeNull();
  });
});
