// Helpers of the exams browser tests: a class of students seeded through the real core, exams
// taken through their life by the core, and the text Chromium printed into a PDF.
import zlib from 'node:zlib';
import { callOk } from './session.mjs';
import { loadAxe, shot } from './look.mjs';

/** A subject, its teacher and one class with the given students enrolled; answers the ids. */
export async function seedClass(harness, { className = 'Grade 10 A', subjectName = 'Mathematics', students }) {
  const subject = await callOk(harness, 'addSubject', { name: subjectName });
  const teacher = await callOk(harness, 'addTeacher', {
    name: 'Tara Perera',
    email: `tara.${subject.id.slice(0, 8)}@example.lk`,
    phone: '+94771234568',
    phoneCountry: 'LK',
    subjectIds: [subject.id],
  });
  const klass = await callOk(harness, 'addClass', {
    name: className,
    subjectId: subject.id,
    instructorId: teacher.id,
    timeZone: 'Asia/Colombo',
    classType: 'physical',
    schedules: [{ weekday: 1, startTime: '09:00', endTime: '10:00' }],
  });
  const ids = {};
  for (const name of students) {
    const student = await callOk(harness, 'addStudent', { name, classIds: [klass.id] });
    ids[name] = student.id;
  }
  return { subjectId: subject.id, teacherId: teacher.id, classId: klass.id, students: ids };
}

/**
 * An exam saved, marked and published through the core. `marks` maps a student id to a mark
 * in units, or to "absent" / "exempt"; every other roster entry is absent, or not entered when
 * the exam stays a draft.
 */
export async function publishedExam(harness, { classId, title, examDate, academicYear, maxMarkUnits, marks, publish = true }) {
  let exam = await callOk(harness, 'saveExam', { title, classId, examDate, academicYear, maxMarkUnits, description: '', reason: '' });
  const roster = await callOk(harness, 'examRoster', { id: exam.id });
  const results = roster.map((row) => {
    const mark = marks[row.student_id];
    if (typeof mark === 'number') return { studentId: row.student_id, status: 'scored', markUnits: mark };
    // A published exam has no entry left open.
    return { studentId: row.student_id, status: mark ?? (publish ? 'absent' : 'not_entered'), markUnits: null };
  });
  exam = await callOk(harness, 'saveExamMarks', { id: exam.id, revision: exam.revision, reason: '', results });
  if (publish) exam = await callOk(harness, 'publishExam', { id: exam.id, revision: exam.revision });
  return exam;
}

function parseObjects(text) {
  const objects = new Map();
  for (const match of text.matchAll(/(\d+) 0 obj\b([\s\S]*?)endobj/g)) objects.set(Number(match[1]), match[2]);
  return objects;
}

function streamOf(body) {
  const start = body.indexOf('stream');
  if (start < 0) return null;
  const dict = body.slice(0, start);
  let from = start + 'stream'.length;
  if (body[from] === '\r') from += 1;
  if (body[from] === '\n') from += 1;
  const end = body.lastIndexOf('endstream');
  const raw = Buffer.from(body.slice(from, end), 'latin1');
  if (/\/FlateDecode/.test(dict)) {
    try {
      return zlib.inflateSync(raw).toString('latin1');
    } catch {
      return zlib.inflateSync(raw.subarray(0, raw.length - 1)).toString('latin1');
    }
  }
  return raw.toString('latin1');
}

function hexText(hex) {
  return Buffer.from(hex.replace(/\s+/g, ''), 'hex')
    .swap16()
    .toString('utf16le');
}

function parseCmap(text) {
  const map = new Map();
  let width = 2;
  const space = /begincodespacerange\s*<([0-9a-fA-F]+)>/.exec(text);
  if (space) width = space[1].length / 2;
  for (const block of text.matchAll(/beginbfchar([\s\S]*?)endbfchar/g)) {
    for (const pair of block[1].matchAll(/<([0-9a-fA-F]+)>\s*<([0-9a-fA-F]+)>/g)) {
      map.set(parseInt(pair[1], 16), hexText(pair[2]));
    }
  }
  for (const block of text.matchAll(/beginbfrange([\s\S]*?)endbfrange/g)) {
    for (const range of block[1].matchAll(/<([0-9a-fA-F]+)>\s*<([0-9a-fA-F]+)>\s*<([0-9a-fA-F]+)>/g)) {
      const low = parseInt(range[1], 16);
      const high = parseInt(range[2], 16);
      const first = parseInt(range[3], 16);
      for (let code = low; code <= high; code += 1) map.set(code, String.fromCodePoint(first + code - low));
    }
  }
  return { map, width };
}

function dictOf(objects, text) {
  const reference = /^\s*(\d+) 0 R/.exec(text);
  return reference ? (objects.get(Number(reference[1])) ?? '') : text;
}

/**
 * The text of every page of a PDF that Chromium printed, one string per page, without blanks:
 * Chromium places glyphs one by one, so where the blanks fell cannot be told reliably.
 */
export function pdfText(pdf) {
  const objects = parseObjects(pdf.toString('latin1'));
  const cmaps = new Map();
  for (const [number, body] of objects) {
    const toUnicode = /\/ToUnicode (\d+) 0 R/.exec(body);
    if (toUnicode) cmaps.set(number, parseCmap(streamOf(objects.get(Number(toUnicode[1]))) ?? ''));
  }
  const pages = [];
  for (const body of objects.values()) {
    if (!/\/Type\s*\/Page\b/.test(body)) continue;
    const resourcesAt = /\/Resources\s*(\d+ 0 R|<<)/.exec(body);
    const resources = resourcesAt ? dictOf(objects, body.slice(resourcesAt.index + '/Resources'.length)) : '';
    const fontAt = /\/Font\s*(\d+ 0 R|<<[^>]*>>)/.exec(resources);
    const fonts = new Map();
    if (fontAt) {
      for (const entry of dictOf(objects, fontAt[1]).matchAll(/\/([\w.+-]+)\s+(\d+) 0 R/g)) fonts.set(entry[1], cmaps.get(Number(entry[2])));
    }
    const contentsAt = /\/Contents\s*(\[[^\]]*\]|\d+ 0 R)/.exec(body);
    const parts = contentsAt ? [...contentsAt[1].matchAll(/(\d+) 0 R/g)].map((m) => streamOf(objects.get(Number(m[1]))) ?? '') : [];
    let font;
    let text = '';
    for (const token of parts.join('\n').matchAll(/\/([\w.+-]+)\s+[\d.]+\s+Tf|<([0-9a-fA-F\s]*)>/g)) {
      if (token[1] !== undefined) font = fonts.get(token[1]);
      else if (token[2] !== undefined && font) {
        const hex = token[2].replace(/\s+/g, '');
        const step = font.width * 2;
        for (let at = 0; at + step <= hex.length; at += step) text += font.map.get(parseInt(hex.slice(at, at + step), 16)) ?? '';
      }
    }
    pages.push(text.replace(/\s+/g, ''));
  }
  return pages;
}

// The frame around the section (sidebar captions, breadcrumb, notification button) carries
// findings of its own; they are left to the frame, while inside the section every serious
// finding counts.
const FRAME_FINDINGS = ['color-contrast', 'label-content-name-mismatch'];

/** The screenshot of look() and one axe run: every serious finding inside `within`, and outside it those the frame does not own. */
export async function lookExams(page, name, within = '.academic-workspace') {
  await shot(page, name);
  await loadAxe(page);
  const violations = await page.evaluate(
    async ([selector, frame]) => {
      const area = document.querySelector(selector);
      const result = await window.axe.run(document, { resultTypes: ['violations'] });
      return result.violations
        .filter((v) => v.impact === 'serious' || v.impact === 'critical')
        .map((v) => ({
          rule: v.id,
          nodes: v.nodes
            .map((n) => n.target.join(' '))
            .filter((target) => !frame.includes(v.id) || (area !== null && area.contains(document.querySelector(target)))),
        }))
        .filter((v) => v.nodes.length > 0)
        .map((v) => `${v.rule} at ${v.nodes.slice(0, 5).join(', ')}`);
    },
    [within, FRAME_FINDINGS],
  );
  if (violations.length > 0) throw new Error(`axe on ${name}:\n${violations.join('\n')}`);
}
