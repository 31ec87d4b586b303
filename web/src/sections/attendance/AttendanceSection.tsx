// The attendance section.
import { useTranslate } from '../../i18n';

export function AttendanceSection() {
  const translate = useTranslate();
  return <h1 className="page-title">{translate('Attendance')}</h1>;
}
