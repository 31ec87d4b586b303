import { describe, expect, it } from 'vitest';
import { choose_screen, reachable_section, sections_for, startup_progress } from './screen';

const user = { id: 'u', role: 'owner' };
const open = { locked: false, setupRequired: false };

describe('screen rule', () => {
  it.each([
    ['loading wins over everything', { loading: true, user, workspaceStatus: { locked: true, setupRequired: true } }, 'startup'],
    ['nobody signed in', { loading: false, user: null, workspaceStatus: open }, 'signIn'],
    ['a stale status without a user still signs in', { loading: false, user: null, workspaceStatus: { locked: true, setupRequired: false } }, 'signIn'],
    ['locked', { loading: false, user, workspaceStatus: { locked: true, setupRequired: false } }, 'locked'],
    ['locked comes before the first-login setup', { loading: false, user, workspaceStatus: { locked: true, setupRequired: true } }, 'locked'],
    ['setup due', { loading: false, user, workspaceStatus: { locked: false, setupRequired: true } }, 'setup'],
    ['open workspace', { loading: false, user, workspaceStatus: open }, 'main'],
    ['no status yet', { loading: false, user, workspaceStatus: null }, 'main'],
  ] as const)('%s', (_name, inputs, screen) => {
    expect(choose_screen(inputs)).toBe(screen);
  });
});

describe('start-up stages', () => {
  it('counts up to four, with no bar after a failure', () => {
    expect([0, 1, 2, 3, 'workspaceReady', 'signInReady'].map((s) => startup_progress(s as never).progress)).toEqual([
      null, 1, 2, 3, 4, 4,
    ]);
    expect(startup_progress('failed')).toEqual({ text: 'Could not finish startup', progress: 'none' });
  });
});

describe('role rules', () => {
  it('gives the owner ten sections and staff eight', () => {
    expect(sections_for('owner').map((s) => s.id)).toEqual([
      'overview', 'students', 'teachers', 'subjects', 'classes', 'attendance', 'fees', 'academics', 'profile', 'settings',
    ]);
    expect(sections_for('staff').map((s) => s.id)).toEqual([
      'overview', 'students', 'teachers', 'subjects', 'classes', 'attendance', 'fees', 'profile',
    ]);
  });

  it('keeps staff out of academics and settings', () => {
    expect(reachable_section('settings', 'staff')).toBe('overview');
    expect(reachable_section('academics', 'staff')).toBe('overview');
    expect(reachable_section('settings', 'owner')).toBe('settings');
    expect(reachable_section('nowhere', 'owner')).toBe('overview');
  });
});
