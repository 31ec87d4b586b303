// The subjects section: subjects and their details with class rosters.
import { DirectoryPreview } from '../records/DirectoryPreview';

export function SubjectsSection() {
  return <DirectoryPreview entity="subjects" title="Subjects" />;
}
