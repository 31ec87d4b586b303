// The settings section.
import { lazy, Suspense, useState } from 'react';
import { useTranslate } from '../../i18n';

// The designer brings the receipt drawing and its QR encoder; they load with its subsection.
const ReceiptDesigner = lazy(() =>
  import('../receipts/ReceiptDesigner').then((m) => ({ default: m.ReceiptDesigner })),
);

export function SettingsSection() {
  const translate = useTranslate();
  const [subsection, setSubsection] = useState('identity');
  return (
    <section className="page active section-placeholder">
      <h1 className="page-title">{translate('Settings')}</h1>
      <nav aria-label={translate('OWNER SETTINGS')}>
        <button
          type="button"
          aria-current={subsection === 'receipts' ? 'page' : undefined}
          onClick={() => setSubsection('receipts')}
        >
          {translate('Receipt design')}
        </button>
      </nav>
      {subsection === 'receipts' && (
        <Suspense fallback={<p className="loading-line">{translate('Loading…')}</p>}>
          <ReceiptDesigner />
        </Suspense>
      )}
    </section>
  );
}
