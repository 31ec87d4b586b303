import { describe, expect, it } from 'vitest';
import { shortcut_for, shortcut_keys, type KeyPress } from './shortcutList';
import { place_card } from '../guide/guideLogic';

const press = (key: string, change: Partial<KeyPress> = {}): KeyPress => ({
  key,
  shiftKey: false,
  ctrlKey: true,
  metaKey: false,
  altKey: false,
  repeat: false,
  isComposing: false,
  ...change,
});

describe('shortcut keys', () => {
  it.each([
    ['Ctrl+K', press('k'), false, 'search'],
    ['Ctrl+Shift+P (upper-case key)', press('P', { shiftKey: true }), false, 'fees'],
    ['Ctrl+/', press('/'), false, 'help'],
    ['Ctrl+Shift+K matches nothing', press('K', { shiftKey: true }), false, undefined],
    ['Ctrl+P without Shift matches nothing', press('p'), false, undefined],
    ['Alt held', press('k', { altKey: true }), false, undefined],
    ['a key repeat', press('k', { repeat: true }), false, undefined],
    ['an input-method composition', press('k', { isComposing: true }), false, undefined],
    ['Control with Command', press('k', { metaKey: true }), false, undefined],
    ['Command on an Apple computer', press('k', { ctrlKey: false, metaKey: true }), true, 'search'],
    ['Control on an Apple computer', press('k'), true, undefined],
  ])('%s', (_name, keys, apple, id) => {
    expect(shortcut_for(keys, apple)?.id).toBe(id);
  });

  it('writes the modifier of the platform', () => {
    expect(shortcut_keys({ keys: 'Shift + S' }, false)).toBe('Ctrl + Shift + S');
    expect(shortcut_keys({ keys: 'K' }, true)).toBe('⌘ + K');
  });
});

describe('guide card placement', () => {
  const card = { w: 300, h: 200 };
  it.each([
    ['right of the target', { x: 20, y: 100, w: 200, h: 40 }, { w: 1000, h: 800 }, { x: 238, y: 100 }],
    ['left when the right side is short', { x: 700, y: 100, w: 200, h: 40 }, { w: 1000, h: 800 }, { x: 382, y: 100 }],
    ['centred below when neither side fits', { x: 100, y: 100, w: 200, h: 40 }, { w: 500, h: 800 }, { x: 100, y: 152 }],
    ['centred above when below runs out', { x: 100, y: 600, w: 200, h: 40 }, { w: 500, h: 800 }, { x: 100, y: 388 }],
    ['kept inside the bottom edge', { x: 20, y: 700, w: 200, h: 40 }, { w: 1000, h: 800 }, { x: 238, y: 592 }],
    ['never left of 10 px', { x: 0, y: 0, w: 200, h: 40 }, { w: 280, h: 800 }, { x: 10, y: 52 }],
  ])('%s', (_name, target, area, expected) => {
    expect(place_card(target, card, area)).toEqual(expected);
  });
});
