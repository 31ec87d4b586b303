// The students section: list, search, the student form and the details dialog.
import { DirectoryPreview } from '../records/DirectoryPreview';

export function StudentsSection() {
  return <DirectoryPreview entity="students" title="Students" initialStatus="active" />;
}
