// The overview section.
import { useTranslate } from '../../i18n';

export function OverviewSection() {
  const translate = useTranslate();
  return (
    <section className="page active section-placeholder">
      <h1 className="page-title">{translate('Overview')}</h1>
    </section>
  );
}
