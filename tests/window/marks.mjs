// Where the real-window tests of unsaved marks start: a new owner signed up in a window of its
// own, past the workspace guide, with a science class whose exam has every student scored 75 of
// 100, and the page loaded again so the marks workspace reads what is stored. With the ways to
// open the marks, type a mark and see whether the program's confirmation box is open.
import { until } from './desktop.mjs';
import { OWNER, callOk, scoredExam, seedScienceClass, signedUpProgram } from './support.mjs';

/**
 * Starts the desktop and the program (both stopped after T), signs up and scores the exam.
 * PIN, when given, is set as the workspace's PIN; OTHERSTUDENTS join the class before the exam;
 * MARKSPAGESIZE, when given, is the marks workspace's rows a page. Answers the desktop, the
 * session, the class and the exam.
 */
export async function signedUpWithScoredExam(t, { pin, otherStudents = [], marksPageSize } = {}) {
  const { desktop, session } = await signedUpProgram(t);
  if (pin !== undefined) await callOk(session, 'configureAttendancePin', { password: OWNER.password, pin, confirmation: pin });

  const { klass } = await seedScienceClass(session);
  for (const name of otherStudents) await callOk(session, 'addStudent', { name, classIds: [klass.id] });
  const exam = await scoredExam(session, klass);
  if (marksPageSize !== undefined) {
    await session.script(`localStorage.setItem("institute.pageSize.marks", ${JSON.stringify(String(marksPageSize))});`);
  }
  await session.reload();
  await session.waitCss('.app-shell');
  return { desktop, session, klass, exam };
}

/** Opens the marks workspace from the sidebar. */
export async function openMarks(session) {
  await (await session.waitRole('button', 'Academics', { within: '.sidebar-nav' })).click();
  await (await session.waitRole('button', 'View marks')).click();
}

/** Types MARK into the marks field named NAME and waits until the field shows it. */
export async function typeMark(session, name, mark) {
  await (await session.waitRole('spinbutton', name)).fill(mark);
  // Found again each time: the field drawn anew while the mark goes in still counts. On a loaded
  // machine the page can draw the field again with its old mark between the driver's select-all
  // and its keys, which then land after the old mark ("7580"); a person seeing that types the
  // mark again, and so does the test, a few times at most.
  let shown;
  let retyped = 0;
  await until(async () => {
    const field = await session.waitRole('spinbutton', name);
    shown = await field.value();
    if (shown === mark) return true;
    if (!mark.startsWith(shown) && retyped < 3) {
      retyped += 1;
      console.error(`the marks field read "${shown}" after typing "${mark}"; typed again`);
      await field.fill(mark);
    }
    return false;
  }, () => `the typed mark (the field reads "${shown}")`);
}

/** Whether a confirmation box is open now. */
export async function asking(session) {
  try {
    await session.command('GET', '/alert/text');
    return true;
  } catch (error) {
    if (/no such alert/.test(error.message)) return false;
    throw error;
  }
}
