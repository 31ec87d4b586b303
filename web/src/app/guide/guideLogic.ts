// The guide's steps and where its card goes beside the highlighted button.

export interface GuideStep {
  section: string;
  title: string;
  text: string;
}

const STEPS: readonly GuideStep[] = [
  { section: 'teachers', title: 'Teachers', text: 'Click Teachers to manage instructor profiles.' },
  { section: 'subjects', title: 'Subjects', text: 'Click Subjects to organise what your institute teaches.' },
  { section: 'classes', title: 'Classes', text: 'Click Classes to set schedules, teachers and monthly fees.' },
  { section: 'students', title: 'Students', text: 'Click Students to register learners and enrol them in classes.' },
  { section: 'attendance', title: 'Attendance', text: 'Click Attendance to check students in with their cards.' },
  { section: 'fees', title: 'Fees', text: 'Click Fees to record a monthly payment and review outstanding balances.' },
  { section: 'academics', title: 'Academics', text: 'Click Academics to record marks and review student progress.' },
];

/** Seven steps for the owner; staff have no Academics section and no step for it. */
export function guide_steps(owner: boolean): GuideStep[] {
  return STEPS.filter((step) => owner || step.section !== 'academics');
}

export interface Box {
  x: number;
  y: number;
  w: number;
  h: number;
}

/**
 * The card's corner: 18 px right of the target when it then ends 10 px before the right edge,
 * else 18 px left when that leaves 10 px, else centred (at least 10 px from the left). Beside
 * the target it starts at the target's top; centred it goes 12 px below the target when it
 * ends 6 px above the bottom, else 12 px above. Always 8 px inside the top and bottom.
 */
export function place_card(target: Box, card: { w: number; h: number }, area: { w: number; h: number }): { x: number; y: number } {
  let x: number;
  let y: number;
  const right = target.x + target.w + 18;
  const left = target.x - 18 - card.w;
  if (right + card.w <= area.w - 10) {
    x = right;
    y = target.y;
  } else if (left >= 10) {
    x = left;
    y = target.y;
  } else {
    x = Math.max(10, (area.w - card.w) / 2);
    const below = target.y + target.h + 12;
    y = below + card.h <= area.h - 6 ? below : target.y - 12 - card.h;
  }
  y = Math.max(8, Math.min(y, area.h - card.h - 8));
  return { x, y };
}
