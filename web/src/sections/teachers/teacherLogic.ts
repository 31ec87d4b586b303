// What the teachers screens compute from a teacher row, the record lists and the form.
import type { Row } from '../../page/types';
import { text_of as text } from '../../data/rows';
import type { FormRecord } from '../../ui/forms';
import { photo_member, photo_present, type PhotoValue, type Upload } from '../../uploads/upload';

export const MOST_QUALIFICATIONS = 5;

/** A qualification as the form holds it and the save input carries it. */
export interface QualificationInput {
  title: string;
  institution: string;
  year: number | null;
  notes: string;
  proof?: Upload | null;
  proofId?: string | null;
}

export function empty_qualification(): QualificationInput {
  return { title: '', institution: '', year: null, notes: '' };
}

/** The form rows of a teacher's stored qualifications; each keeps its stored proof by id. */
export function qualifications_of(teacher: Row | null): QualificationInput[] {
  const stored = teacher?.qualifications;
  if (!Array.isArray(stored)) return [];
  return stored.map((row: Row) => ({
    title: text(row.title),
    institution: text(row.institution),
    year: typeof row.completion_year === 'number' ? row.completion_year : null,
    notes: text(row.notes),
    proofId: typeof row.proof_id === 'string' && row.proof_id !== '' ? row.proof_id : null,
  }));
}

/** The stored file name of a proof of the teacher, or null when none is known. */
export function proof_name(teacher: Row | null, proofId: string | null | undefined): string | null {
  if (!proofId || !Array.isArray(teacher?.qualifications)) return null;
  const match = (teacher.qualifications as Row[]).find((row) => row.proof_id === proofId);
  return typeof match?.proof_name === 'string' && match.proof_name !== '' ? match.proof_name : null;
}

export function subject_ids_of(teacher: Row | null): string[] {
  return Array.isArray(teacher?.subject_ids) ? (teacher.subject_ids as unknown[]).map(text) : [];
}

/** The optional details a teacher form leaves out, as English labels. */
export function teacher_missing_optional(
  photo: PhotoValue,
  storedPhotoId: string | null | undefined,
  subjectIds: readonly string[],
  qualifications: readonly QualificationInput[],
): string[] {
  const missing: string[] = [];
  if (!photo_present(photo, storedPhotoId)) missing.push('Profile photo');
  if (subjectIds.length === 0) missing.push('Subjects');
  if (qualifications.length === 0) missing.push('Qualifications');
  return missing;
}

/** The input of addTeacher, or of updateTeacher when an id is given. */
export function teacher_save_input(
  values: FormRecord,
  photo: PhotoValue,
  qualifications: readonly QualificationInput[],
  subjectIds: readonly string[],
  id?: string,
) {
  return {
    ...(id === undefined ? {} : { id }),
    name: text(values.name),
    email: text(values.email),
    phone: text(values.phone),
    phoneCountry: text(values.phoneCountry),
    ...photo_member(photo),
    qualifications: qualifications.map((row) => ({ ...row })),
    subjectIds: [...subjectIds],
  };
}

/** Classes the teacher may be assigned to: another's (or nobody's) of a stored subject of the teacher. */
export function assignable_classes(classes: readonly Row[], teacher: Row): Row[] {
  const subjects = new Set(subject_ids_of(teacher));
  return classes.filter((row) => row.instructor_id !== teacher.id && subjects.has(text(row.subject_id)));
}

export function assigned_classes(classes: readonly Row[], teacherId: unknown): Row[] {
  return classes.filter((row) => row.instructor_id === teacherId);
}
