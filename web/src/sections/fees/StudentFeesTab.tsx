// The "Fees & payments" tab of the student details dialog: the billing collection view.
import type { RecordLists } from '../records/RecordsWorkspace';
import { BillingCollectionView } from './BillingCollectionView';

export interface StudentFeesTabProps {
  studentId: string;
  isOwner: boolean;
  lists: RecordLists;
}

export function StudentFeesTab({ studentId, isOwner }: StudentFeesTabProps) {
  return <BillingCollectionView key={studentId} studentId={studentId} isOwner={isOwner} />;
}
