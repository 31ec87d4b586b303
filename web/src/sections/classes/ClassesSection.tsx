// The classes section: halls, classes with weekly timetables and attendance policy, enrolments.
import { DirectoryPreview } from '../records/DirectoryPreview';

export function ClassesSection() {
  return <DirectoryPreview entity="classes" title="Classes" />;
}
