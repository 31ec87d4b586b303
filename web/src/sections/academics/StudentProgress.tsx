// One student's progress: the statistics view fixed to a student, used by the Progress tab of
// the student details dialog.
import type { RecordLists } from '../records/RecordsWorkspace';
import type { Row } from '../../app/types';

export interface StudentProgressProps {
  studentId: string;
  lists: RecordLists;
  exams: Row[];
}

export function StudentProgress(_props: StudentProgressProps) {
  return null;
}
