// The academics section.
import { useTranslate } from '../../i18n';

export function AcademicsSection() {
  const translate = useTranslate();
  return <h1 className="page-title">{translate('Academics')}</h1>;
}
