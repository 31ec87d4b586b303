// The fees section.
import { useTranslate } from '../../i18n';

export function FeesSection() {
  const translate = useTranslate();
  return <h1 className="page-title">{translate('Fees')}</h1>;
}
