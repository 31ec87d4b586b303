// The settings section.
import { useTranslate } from '../../i18n';

export function SettingsSection() {
  const translate = useTranslate();
  return (
    <section className="page active section-placeholder">
      <h1 className="page-title">{translate('Settings')}</h1>
    </section>
  );
}
