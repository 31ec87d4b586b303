// The teachers section: catalogue, the teacher form with qualifications, assignments.
import { DirectoryPreview } from '../records/DirectoryPreview';

export function TeachersSection() {
  return <DirectoryPreview entity="teachers" title="Teachers" initialStatus="active" />;
}
