// What the real-window tests share: the program under test, where pictures go, and signing up
// through the page as a new user does.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { screenshot, startDesktop, until } from './desktop.mjs';
import { startProgram } from './webdriver.mjs';
import { wording } from './words.mjs';

export const PROGRAM = process.env.QUILLSTEAD_PROGRAM;
if (!PROGRAM) throw new Error('QUILLSTEAD_PROGRAM names the program under test');
export const ARTIFACTS = process.env.QUILLSTEAD_ARTIFACTS ?? path.join(process.cwd(), 'window-artifacts');
export const TITLE = 'Ulvara Institute';

/** Script lines that wait until the fonts are in and two frames have been drawn since. */
export const DRAWN = `await document.fonts.ready;
  for (let frame = 0; frame < 2; frame += 1) await new Promise((next) => requestAnimationFrame(next));`;

export const OWNER = { name: 'Nadia Perera', email: 'nadia@example.lk', password: 'long enough 1', institute: 'Lotus Tuition' };

/** Saves the real screen as NAME.png in the artifacts folder. */
export function picture(desktop, name) {
  fs.mkdirSync(ARTIFACTS, { recursive: true });
  screenshot(desktop, path.join(ARTIFACTS, `${name}.png`));
}

/** Saves the view's own picture of the page as NAME.png (drawn by WebKit, so never stale); answers its bytes. */
export async function pagePicture(session, name) {
  fs.mkdirSync(ARTIFACTS, { recursive: true });
  const bytes = await session.pagePicture();
  fs.writeFileSync(path.join(ARTIFACTS, `${name}.png`), bytes);
  return bytes;
}

/** Signs the first owner up through the sign-up form and waits for the workspace. */
export async function signUp(session, who = OWNER) {
  await session.waitRole('heading', 'Create institute account');
  await (await session.waitRole('textbox', 'Full name')).fill(who.name);
  await (await session.waitRole('textbox', 'Email')).fill(who.email);
  await (await session.waitRole('textbox', 'Password')).fill(who.password);
  await (await session.waitRole('textbox', 'Confirm password')).fill(who.password);
  await (await session.waitRole('textbox', 'Institute name')).fill(who.institute);
  await (await session.waitRole('combobox', 'Country')).select('LK');
  await (await session.waitRole('combobox', 'Contact number Country code')).select('LK');
  await (await session.waitRole('textbox', 'Contact number')).fill('077 123 4567');
  await (await session.waitRole('textbox', '^Full address', { match: true })).fill('12 Temple Road, Kandy');
  await (await session.waitRole('button', 'Create account')).click();
  await session.waitCss('.app-shell');
}

/**
 * A desktop with the program on it (both stopped after T), a new owner signed up, past the guide.
 * PREPARE readies the new desktop before the program starts and answers the program's start
 * options (its arguments, environment).
 */
export async function signedUpProgram(t, prepare = () => ({})) {
  const desktop = await startDesktop();
  let session;
  t.after(async () => {
    await session?.quit();
    await desktop.stop();
  });
  session = await startProgram(desktop, PROGRAM, await prepare(desktop));
  await signUp(session);
  await (await session.waitRole('button', 'Skip guide')).click();
  return { desktop, session };
}

/**
 * Waits until the overview shows its own content, which the page draws in after the workspace's
 * frame: its title and its panel of today's classes, found by their names in LANGUAGE.
 */
export async function overviewShown(session, language = 'en') {
  await session.waitRole('heading', wording(language, 'Overview'), { within: 'main' });
  await session.waitRole('heading', wording(language, "Today's classes"), { within: 'main' });
}

/** Switches the page to LANGUAGE as the settings do (the institute's and this computer's choice). */
export async function speak(session, language) {
  const { currencyIsDefault: _a, installationId: _b, ...values } = await callOk(session, 'getSettings');
  await callOk(session, 'saveSettings', { ...values, language });
  await session.script('localStorage.setItem("institute.uiLanguage", arguments[0]);', language);
  await session.reload();
  await session.waitCss('.app-shell');
  await until(() => session.script('return document.documentElement.lang === arguments[0];', language), `the page in ${language}`);
}

/** Answers the operation's value, or throws its error text. */
export async function callOk(session, method, input = null) {
  const answer = await session.call(method, input);
  if (Object.hasOwn(answer, 'error')) throw new Error(`${method}: ${answer.error}`);
  return answer.ok;
}

/** A science class with a monthly fee and one enrolled student, made through the program's calls. */
export async function seedScienceClass(session) {
  const subject = await callOk(session, 'addSubject', { name: 'Science' });
  const teacher = await callOk(session, 'addTeacher', {
    name: 'Tara Teacher', email: 'tara@example.lk', phone: '+94771234567', phoneCountry: 'LK', subjectIds: [subject.id],
  });
  const klass = await callOk(session, 'addClass', {
    name: 'Grade 11 Science', subjectId: subject.id, instructorId: teacher.id, timeZone: 'Asia/Colombo',
    feeMinor: 500000, feeCurrency: 'LKR', schedules: [{ weekday: 1, startTime: '09:00', endTime: '10:00', hallId: null }],
  });
  const student = await callOk(session, 'addStudent', { name: 'Kamal Silva', classIds: [klass.id] });
  return { subject, teacher, klass, student };
}

/** The student's fee for the month billing is on, paid in cash; answers the receipt. */
export async function payThisMonth(session, klass, student, requestId) {
  const billing = await callOk(session, 'studentBilling', { studentId: student.id });
  return callOk(session, 'recordMonthlyPayment', {
    studentId: student.id, classId: klass.id, month: billing.current_month, requestId,
    amountMinor: 500000, method: 'cash', reference: '',
  });
}

/** An exam of the class held today with every student on its roster scored 75 of 100. */
export async function scoredExam(session, klass) {
  const today = new Date().toISOString().slice(0, 10);
  const exam = await callOk(session, 'saveExam', {
    title: 'Term test', classId: klass.id, examDate: today, academicYear: today.slice(0, 4), maxMarkUnits: 10000, description: '', reason: '',
  });
  const roster = await callOk(session, 'examRoster', { id: exam.id });
  return callOk(session, 'saveExamMarks', {
    id: exam.id, revision: exam.revision, reason: '', results: roster.map((row) => ({ studentId: row.student_id, status: 'scored', markUnits: 7500 })),
  });
}

/** The process id of the program a session's driver started. */
export function programPid(session) {
  const pid = execFileSync('pgrep', ['-P', String(session.driver.pid)], { encoding: 'utf8' }).trim().split('\n')[0];
  if (!/^[0-9]+$/.test(pid)) throw new Error(`no program under the driver: ${pid}`);
  return Number(pid);
}

/** The address of the program's automation server, where a later driver can attach to it. */
export function automationAddress(pid) {
  return fs.readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0')
    .find((entry) => entry.startsWith('WEBKIT_INSPECTOR_SERVER='))?.split('=')[1];
}

/** Whether the process PID is still running. */
export function running(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

/** Clicks CONTROL, whose click opens a confirmation: the driver may answer the click with the open box. */
export async function clickIntoConfirmation(control) {
  try {
    await control.click();
  } catch (error) {
    if (!/unexpected alert open/.test(error.message)) throw error;
  }
}

/**
 * Accepts the page's open confirmation whose yes ends or restarts the program, and answers its
 * text. The program may go before the driver answers the accept, which the driver then reports as
 * an error: the caller waits for what the yes must do, and FAILURE names the error for its message.
 */
export async function acceptEndingDialog(session) {
  const text = await session.dialogText();
  try {
    await session.command('POST', '/alert/accept', {});
    return { text, failure: '' };
  } catch (error) {
    return { text, failure: ` (the accept failed: ${error.message.split('\n')[0]})` };
  }
}

/**
 * Clicks CONTROL, whose click ends the program, and answers how the click failed ('' when it did
 * not). The program may go before the driver answers the click, which the driver then reports as an
 * error; whether the program ends is what counts, and the caller waits for that.
 */
export async function clickEnding(control) {
  try {
    await control.click();
    return '';
  } catch (error) {
    return ` (the click failed: ${error.message.split('\n')[0]})`;
  }
}
