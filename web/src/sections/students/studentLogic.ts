// What the students screens compute from the record lists and the form values.
import type { Row } from '../../page/types';
import { text_of } from '../../data/rows';
import type { FormRecord } from '../../ui/forms';
import { photo_member, photo_present, type PhotoValue } from '../../uploads/upload';

export { text_of };

export function is_active(row: Row | null | undefined): boolean {
  return row?.active === 1 || row?.active === true;
}

/** The student's enrolments in list order; only the active ones when asked. */
export function enrolments_of(enrollments: readonly Row[], studentId: string, activeOnly = false): Row[] {
  return enrollments.filter((row) => row.student_id === studentId && (!activeOnly || is_active(row)));
}

/** Classes the form offers: all but those the student is actively enrolled in. */
export function offered_classes(classes: readonly Row[], enrollments: readonly Row[], studentId: string | null): Row[] {
  if (studentId === null) return [...classes];
  const taken = new Set(enrolments_of(enrollments, studentId, true).map((row) => row.class_id));
  return classes.filter((row) => !taken.has(row.id));
}

const OPTIONAL_FIELDS: ReadonlyArray<[string, string]> = [
  ['email', 'Email'],
  ['phone', 'Phone'],
  ['dateOfBirth', 'Date of birth'],
  ['address', 'Address'],
  ['guardianName', 'Guardian name'],
  ['guardianPhone', 'Guardian phone'],
];

/** The optional details a student form leaves out, as English labels in the form's order. */
export function student_missing_optional(
  values: FormRecord,
  photo: PhotoValue,
  storedPhotoId: string | null | undefined,
  chosenClassIds: readonly string[],
  hasActiveEnrolment: boolean,
): string[] {
  const missing: string[] = [];
  if (!photo_present(photo, storedPhotoId)) missing.push('Profile photo');
  for (const [name, label] of OPTIONAL_FIELDS) {
    if (text_of(values[name]).trim() === '') missing.push(label);
  }
  if (chosenClassIds.length === 0 && !hasActiveEnrolment) missing.push('Enrol in classes');
  return missing;
}

/** The input of addStudent, or of updateStudent when an id is given. */
export function student_save_input(values: FormRecord, classIds: readonly string[], photo: PhotoValue, id?: string) {
  return {
    ...(id === undefined ? {} : { id }),
    name: text_of(values.name),
    email: text_of(values.email),
    phone: text_of(values.phone),
    phoneCountry: text_of(values.phoneCountry),
    dateOfBirth: text_of(values.dateOfBirth),
    address: text_of(values.address),
    guardianName: text_of(values.guardianName),
    guardianPhone: text_of(values.guardianPhone),
    guardianPhoneCountry: text_of(values.guardianPhoneCountry),
    classIds: [...classIds],
    ...photo_member(photo),
  };
}

/** Each student's name, id and card code, lower-cased: built once per list, searched per keystroke. */
export function student_search_texts(students: readonly Row[]): string[] {
  return students.map((student) => `${text_of(student.name)} ${text_of(student.id)} ${text_of(student.card_code)}`.toLowerCase());
}

/** The first 50 students whose name, id and card code contain the search text, in list order. */
export function search_students(
  students: readonly Row[],
  search: string,
  limit = 50,
  textsOf: () => readonly string[] = () => student_search_texts(students),
): Row[] {
  const wanted = search.trim().toLowerCase();
  if (wanted === '') return students.slice(0, limit);
  const texts = textsOf();
  const matches: Row[] = [];
  for (let index = 0; index < students.length && matches.length < limit; index += 1) {
    if (texts[index].includes(wanted)) matches.push(students[index]);
  }
  return matches;
}
