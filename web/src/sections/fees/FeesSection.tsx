// The fees section.
import { useState } from 'react';
import { useTranslate } from '../../i18n';
import { ReceiptLookup } from '../receipts/ReceiptLookup';

const TABS = ['Collection', 'Dues', 'Receipt lookup'] as const;

export function FeesSection() {
  const translate = useTranslate();
  const [tab, setTab] = useState<(typeof TABS)[number]>('Collection');
  return (
    <>
      <h1 className="page-title">{translate('Fees')}</h1>
      <div className="receipt-choice-row">
        {TABS.map((name) => (
          <button key={name} type="button" aria-pressed={tab === name} onClick={() => setTab(name)}>
            {translate(name)}
          </button>
        ))}
      </div>
      {tab === 'Receipt lookup' && <ReceiptLookup />}
    </>
  );
}
