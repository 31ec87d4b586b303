// One student's progress: the statistics view fixed to a student, used by the Progress tab of
// the student details dialog.
import type { RecordLists } from '../records/RecordsWorkspace';
import type { Row } from '../../page/types';
import { AnalyticsView } from './AnalyticsView';

export interface StudentProgressProps {
  studentId: string;
  lists: RecordLists;
  exams: Row[];
}

export function StudentProgress({ studentId, lists, exams }: StudentProgressProps) {
  // Another student starts the view afresh, with that student's filters.
  return <AnalyticsView key={studentId} lists={lists} exams={exams} fixedStudentId={studentId} />;
}
