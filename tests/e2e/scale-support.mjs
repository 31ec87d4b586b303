// An institute of any size, seeded for the page's tests and its scale benchmark. Subjects, the
// teacher and the classes go in through the real core; the bulk (students, enrolments and their
// billing periods, a year of charges and payments of one class, published exams with results,
// check-ins) is written straight into the database file with the sqlite3 tool while the harness
// is stopped, which takes seconds where 100,000 calls would take many minutes. The harness is
// then started again on the same folder and the owner signed in.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startHarness } from './harness.mjs';
import { OWNER, callOk, seedOwner } from './session.mjs';

/** The institute of the scale benchmark. */
export const INSTITUTE_AT_SCALE = {
  students: 100_000,
  classes: 200,
  feeClassSize: 2_000,
  marksClassSize: 300,
  enrolments: 98_000,
  exams: 40,
  results: 100_000,
  checkIns: 50_000,
  months: 12,
};

const FIRST_NAMES = ['Asha', 'Bima', 'Chen', 'Dilan', 'Esha', 'Farah', 'Gita', 'Hasan', 'Isuru', 'Janani', 'Kavin', 'Lakmini', 'Malik', 'Nimali', 'Omar', 'Priya', 'Ravi', 'Sahan', 'Tharushi', 'Umar'];
const LAST_NAMES = ['Perera', 'Silva', 'Fernando', 'Kumar', 'Nizam', 'Raj', 'Wei', 'Jayasuriya', 'Dias', 'Bandara', 'Rahman', 'Pillai', 'Gunawardena', 'Mendis', 'Cooray', 'Hassan', 'Nathan', 'Wijesinghe', 'Karim', 'Senanayake'];

/** The id, card code and name the seed gives student number N (0-based). */
export function seededStudent(n) {
  const hex = (value, width) => value.toString(16).padStart(width, '0');
  return {
    id: `${hex(n, 8)}-0000-4000-8000-${hex(n, 12)}`,
    card: n.toString(16).toUpperCase().padStart(24, '0'),
    name: `${FIRST_NAMES[n % 20]} ${LAST_NAMES[Math.floor(n / 20) % 20]} ${String(n).padStart(5, '0')}`,
  };
}

function months_back(count, now = new Date()) {
  const months = [];
  for (let back = count - 1; back >= 0; back -= 1) {
    const at = new Date(Date.UTC(now.getUTCFullYear(), now.getUTCMonth() - back, 1));
    months.push(at.toISOString().slice(0, 7));
  }
  return months;
}

const quote = (text) => `'${String(text).replaceAll("'", "''")}'`;

function bulk_sql(sizes, classIds, exam, now) {
  const { students, feeClassSize, marksClassSize, enrolments, exams, results, checkIns } = sizes;
  const months = months_back(sizes.months);
  const first = months[0];
  const today = now.toISOString().slice(0, 10);
  const stamp = `${now.toISOString().slice(0, 19)}+00:00`;
  const others = classIds.length - 2;
  const resultsPerExam = Math.ceil(results / Math.max(exams, 1));
  const uuid = (prefix, n) => `printf('${prefix}%07x-0000-4000-8000-%012x', ${n}, ${n})`;
  const studentId = (n) => `printf('%08x-0000-4000-8000-%012x', ${n}, ${n})`;
  // Enrolment n belongs to student n: the fee class first, then the marks class, then the rest in turn.
  const classOf = (n) =>
    `(SELECT id FROM seed_class WHERE k = CASE WHEN ${n} < ${feeClassSize} THEN 0 WHEN ${n} < ${feeClassSize + marksClassSize} THEN 1 ELSE 2 + (${n} - ${feeClassSize + marksClassSize}) % ${others} END)`;
  return `
PRAGMA foreign_keys=OFF;
BEGIN;
CREATE TEMP TABLE seq(n INTEGER PRIMARY KEY);
WITH RECURSIVE c(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM c WHERE n + 1 < ${Math.max(students, enrolments, results, checkIns, 1)})
INSERT INTO seq SELECT n FROM c;
CREATE TEMP TABLE seed_class(k INTEGER PRIMARY KEY, id TEXT);
INSERT INTO seed_class VALUES ${classIds.map((id, k) => `(${k}, ${quote(id)})`).join(',')};
CREATE TEMP TABLE first_name(i INTEGER PRIMARY KEY, name TEXT);
INSERT INTO first_name VALUES ${FIRST_NAMES.map((name, i) => `(${i}, ${quote(name)})`).join(',')};
CREATE TEMP TABLE last_name(i INTEGER PRIMARY KEY, name TEXT);
INSERT INTO last_name VALUES ${LAST_NAMES.map((name, i) => `(${i}, ${quote(name)})`).join(',')};
CREATE TEMP TABLE seed_month(m INTEGER PRIMARY KEY, month TEXT);
INSERT INTO seed_month VALUES ${months.map((month, m) => `(${m}, ${quote(month)})`).join(',')};

INSERT INTO students(id, name, phone, card_code, created_at, email, date_of_birth, address, guardian_name, guardian_phone,
                     phone_country, guardian_phone_country, active, updated_at)
SELECT ${studentId('n')}, f.name || ' ' || l.name || ' ' || printf('%05d', n), '', printf('%024X', n), ${quote(stamp)},
       '', '', '', '', '', '', '', 1, ${quote(stamp)}
FROM seq JOIN first_name f ON f.i = n % 20 JOIN last_name l ON l.i = (n / 20) % 20
WHERE n < ${students};

INSERT INTO enrollments(student_id, class_id, active, enrolled_at)
SELECT ${studentId('n')}, ${classOf('n')}, 1, ${quote(`${first}-01T00:00:00+00:00`)} FROM seq WHERE n < ${Math.min(enrolments, students)};

INSERT INTO billing_periods SELECT ${uuid('b', 'rowid')}, student_id, class_id, ${quote(first)}, NULL FROM enrollments;
UPDATE fee_rates SET effective_month = ${quote(first)} WHERE student_id IS NULL;
UPDATE billing_settings SET start_month = ${quote(first)};

-- A year of charges for the fee class, every month paid in full but the current one.
INSERT INTO fee_charges(id, student_id, class_id, month, amount_minor, currency, created_at, created_by)
SELECT ${uuid('c', 'seq.n * 16 + seed_month.m')}, ${studentId('seq.n')}, (SELECT id FROM seed_class WHERE k = 0), seed_month.month,
       250000, 'LKR', ${quote(stamp)}, (SELECT id FROM users LIMIT 1)
FROM seq JOIN seed_month WHERE seq.n < ${Math.min(feeClassSize, students)};
INSERT INTO fee_payments(id, charge_id, request_id, request_payload, amount_minor, method, reference, received_on, created_at,
                         created_by, receipt_number, receipt_json)
SELECT 'd' || substr(id, 2), id, 'r' || substr(id, 2), '{}', amount_minor, 'cash', '', month || '-05', ${quote(stamp)},
       created_by, 'R-D' || upper(substr(id, 2)), '{}'
FROM fee_charges WHERE month < ${quote(months.at(-1))};

-- Published exams over the other classes, each with its share of the results.
INSERT INTO exams SELECT ${uuid('e', 'n')}, 'Term test ' || printf('%02d', n + 1), c.id, ${quote(exam.subjectId)},
       ${quote(exam.subjectName)}, ${quote(exam.teacherId)}, ${quote(exam.teacherName)}, ${quote(today)},
       ${quote(today.slice(0, 4))}, 10000, '', 'published', 0, 2, 1
FROM seq JOIN seed_class c ON c.k = 2 + n % ${others} WHERE n < ${exams};
INSERT INTO exam_results
SELECT ${uuid('e', `n / ${resultsPerExam}`)}, ${studentId(`n % ${students}`)},
       CASE WHEN n % 23 = 0 THEN 'absent' ELSE 'scored' END, CASE WHEN n % 23 = 0 THEN NULL ELSE (n * 37) % 10001 END
FROM seq WHERE n < ${Math.min(results, resultsPerExam * exams)};

-- Check-ins over the last 30 days.
INSERT INTO attendance(id, student_id, class_id, session_date, checked_in_at)
SELECT ${uuid('a', 'n')}, student_id, class_id, date(${quote(today)}, '-' || (n % 30) || ' days'),
       date(${quote(today)}, '-' || (n % 30) || ' days') || 'T09:00:00+00:00'
FROM (SELECT rowid - 1 AS n, student_id, class_id FROM enrollments) WHERE n < ${checkIns};
COMMIT;
`;
}

/**
 * Seeds an institute of the given sizes (INSTITUTE_AT_SCALE by default) on a fresh harness and
 * answers the running harness with the owner signed in, and the names of what was made.
 */
export async function seedInstitute(sizes = INSTITUTE_AT_SCALE, { fixedTime } = {}) {
  const first = await startHarness({ fixedTime });
  await seedOwner(first);
  const subject = await callOk(first, 'addSubject', { name: 'Mathematics' });
  const teacher = await callOk(first, 'addTeacher', {
    name: 'Tara Perera',
    email: 'tara@example.lk',
    phone: '+94771234568',
    phoneCountry: 'LK',
    subjectIds: [subject.id],
  });
  const classNames = Array.from({ length: sizes.classes }, (_, k) =>
    k === 0 ? 'Fee class' : k === 1 ? 'Marks class' : `Class ${String(k).padStart(3, '0')}`,
  );
  const classIds = [];
  for (const name of classNames) {
    const made = await callOk(first, 'addClass', {
      name,
      subjectId: subject.id,
      instructorId: teacher.id,
      timeZone: 'Asia/Colombo',
      classType: 'physical',
      schedules: [{ weekday: 1 + (classIds.length % 7), startTime: '09:00', endTime: '10:00' }],
      feeMinor: 250000,
      feeCurrency: 'LKR',
    });
    classIds.push(made.id);
  }
  await first.stop();
  const database = path.join(first.dataDir, 'institute.sqlite');
  const script = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'quill-seed-')), 'seed.sql');
  const now = fixedTime ? new Date(fixedTime) : new Date();
  fs.writeFileSync(
    script,
    bulk_sql(sizes, classIds, { subjectId: subject.id, subjectName: 'Mathematics', teacherId: teacher.id, teacherName: 'Tara Perera' }, now),
  );
  execFileSync('sqlite3', [database, `.read ${script}`], { stdio: ['ignore', 'ignore', 'inherit'] });
  fs.rmSync(path.dirname(script), { recursive: true, force: true });
  const harness = await startHarness({ dataDir: first.dataDir, fixedTime });
  await callOk(harness, 'signIn', { email: OWNER.email, password: OWNER.password });
  return {
    harness,
    subjectId: subject.id,
    teacherId: teacher.id,
    classIds,
    feeClassId: classIds[0],
    marksClassId: classIds[1],
  };
}

/** A draft exam of the marks class, its roster taken by the core from the class's enrolments. */
export async function draftExam(harness, classId, title = 'Marks entry test') {
  const today = new Date().toISOString().slice(0, 10);
  return callOk(harness, 'saveExam', {
    title,
    classId,
    examDate: today,
    academicYear: today.slice(0, 4),
    maxMarkUnits: 10000,
    description: '',
    reason: '',
  });
}
