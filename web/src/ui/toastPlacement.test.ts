import { describe, expect, it } from 'vitest';
import { lift_clear_of } from './toastPlacement';

// A 360 × 60 stack in the bottom-right corner of a 1280 × 820 window.
const stack = { left: 902, top: 743, right: 1262, bottom: 802 };
const box = (left: number, top: number, width: number, height: number) => ({ left, top, right: left + width, bottom: top + height });

describe('toasts step aside for form actions', () => {
  it.each([
    ['nothing under it', [], 0],
    ['an action elsewhere', [box(300, 760, 120, 39)], 0],
    ['a save button under it', [box(1081, 781, 165, 39)], 802 - (781 - 8)],
    ['a save row close above it', [box(1081, 700, 165, 39)], 802 - (700 - 8)],
    ['two rows, the second above the first', [box(1081, 781, 165, 39), box(1000, 700, 165, 39)], 802 - (700 - 8)],
    ['no room left above the action', [box(900, 60, 200, 750)], 0],
  ] as const)('%s', (_name, actions, lift) => {
    expect(lift_clear_of(stack, actions)).toBe(lift);
  });
});
