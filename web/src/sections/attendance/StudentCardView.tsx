// The printable identity card of one student, opened by "View card".
import type { InstituteSettings, Row } from '../../app/types';

export interface StudentCardViewProps {
  student: Row;
  settings: InstituteSettings;
  onClose: () => void;
}

export function StudentCardView(_props: StudentCardViewProps) {
  return null;
}
