import { afterEach, describe, expect, it } from 'vitest';
import { guard_close, may_close } from './closeGuard';

describe('closing the window', () => {
  const undo: Array<() => void> = [];
  afterEach(() => {
    for (const release of undo.splice(0)) release();
  });

  it.each([
    { answers: [], closes: true, asked: 0 },
    { answers: [true], closes: true, asked: 1 },
    { answers: [false], closes: false, asked: 1 },
    { answers: [true, true], closes: true, asked: 2 },
    { answers: [false, true], closes: false, asked: 1 },
  ])('answers $closes for guards answering $answers', ({ answers, closes, asked }) => {
    let questions = 0;
    for (const answer of answers) {
      undo.push(
        guard_close(() => {
          questions += 1;
          return answer;
        }),
      );
    }
    expect(may_close()).toBe(closes);
    expect(questions).toBe(asked);
  });

  it('asks no more once a guard is released', () => {
    const release = guard_close(() => false);
    expect(may_close()).toBe(false);
    release();
    expect(may_close()).toBe(true);
  });
});
