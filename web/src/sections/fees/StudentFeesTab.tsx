// The "Fees & payments" tab of the student details dialog.
import type { RecordLists } from '../records/RecordsWorkspace';

export interface StudentFeesTabProps {
  studentId: string;
  isOwner: boolean;
  lists: RecordLists;
}

export function StudentFeesTab(_props: StudentFeesTabProps) {
  return null;
}
