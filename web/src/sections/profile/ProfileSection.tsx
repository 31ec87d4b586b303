// The my profile section.
import { useTranslate } from '../../i18n';
import { FeeAuditPanel } from '../fees/FeeAuditPanel';

export function ProfileSection() {
  const translate = useTranslate();
  return (
    <section className="page active section-placeholder">
      <h1 className="page-title">{translate('My profile')}</h1>
      <FeeAuditPanel />
    </section>
  );
}
