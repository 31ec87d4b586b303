// The receipt dialog: a stored receipt drawn on A4 or an 80 mm roll, printed natively. Opened
// after a payment, from the payment history and from a receipt found by look-up.
import { useCallback, useEffect, useLayoutEffect, useMemo, useState } from 'react';
import type { Row } from '../../page/types';
import { call } from '../../bridge/call';
import { error_text } from '../../bridge/errors';
import { FormatProvider, useFormat, type FormatContext } from '../../format';
import { LanguageProvider, useLanguage, useTranslate } from '../../i18n';
import { HeadingRow, RecordDialog } from '../../ui/dialogs';
import { ReceiptStage } from './ReceiptStage';
import { useAttachmentImage, useQrImage } from './images';
import {
  PAPER_FORMATS,
  page_rule,
  paper_format,
  receipt_design,
  roll_height_mm,
  text_member,
  type PaperId,
  type ReceiptDesign,
} from './receiptModel';
import './receipts.css';
import '../../print/receipts.css';

export interface ReceiptDialogProps {
  /** The stored receipt object as the native side answers it. */
  receipt: Row;
  onClose: () => void;
}

/**
 * Draws the receipt in the language and formats in force when it was paid for, whatever the
 * interface uses now; whatever the design leaves out comes from the page.
 */
export function ReceiptDialog({ receipt, onClose }: ReceiptDialogProps) {
  const pageLanguage = useLanguage();
  const page = useFormat().context;
  const design = useMemo(() => receipt_design(receipt), [receipt]);
  const language = design.language ?? pageLanguage;
  const context: FormatContext = {
    language,
    locale: design.numberLocale ?? page.locale,
    dateFormat: design.dateFormat ?? page.dateFormat,
    timeZone: design.timeZone ?? page.timeZone,
  };
  return (
    <LanguageProvider language={language}>
      <FormatProvider value={context}>
        <ReceiptDialogBody receipt={receipt} design={design} language={language} onClose={onClose} />
      </FormatProvider>
    </LanguageProvider>
  );
}

const ROLL_HEIGHT_BEFORE_MEASURING = 200;

/** The receipt host: the dialog's own place in the body, outside the page root, so printing can show it alone. */
function useReceiptHost(paper: PaperId, language: string): HTMLDivElement | null {
  const [host, setHost] = useState<HTMLDivElement | null>(null);
  useLayoutEffect(() => {
    const element = document.createElement('div');
    element.className = 'receipt-host';
    document.body.append(element);
    setHost(element);
    return () => element.remove();
  }, []);
  useLayoutEffect(() => {
    host?.setAttribute('data-paper', paper);
    host?.setAttribute('lang', language);
  }, [host, paper, language]);
  return host;
}

/** The printed page's size while the dialog is open, replaced when it changes. */
function usePrintPageRule(rule: string) {
  useEffect(() => {
    const style = document.createElement('style');
    style.media = 'print';
    style.dataset.receiptPage = '';
    style.textContent = rule;
    document.head.append(style);
    return () => style.remove();
  }, [rule]);
}

function ReceiptDialogBody({
  receipt,
  design,
  language,
  onClose,
}: {
  receipt: Row;
  design: ReceiptDesign;
  language: string;
  onClose: () => void;
}) {
  const translate = useTranslate();
  const [paper, setPaper] = useState<PaperId>(() => paper_format(design.paper).id);
  const [printing, setPrinting] = useState(false);
  const [printError, setPrintError] = useState('');
  const [rollHeight, setRollHeight] = useState(ROLL_HEIGHT_BEFORE_MEASURING);
  const host = useReceiptHost(paper, language);
  usePrintPageRule(page_rule(paper, rollHeight));
  const takeRollHeight = useCallback((heightPx: number) => setRollHeight(roll_height_mm(heightPx)), []);

  const roll = paper === '80mm';
  const qrShown = roll ? design.thermalShowQr : design.showQr;
  const logoShown = design.logoId !== null && (!roll || design.thermalShowLogo);
  const code = text_member(receipt, 'qr');
  const qr = useQrImage(qrShown ? code : '');
  const logo = useAttachmentImage(logoShown ? design.logoId : null, false);
  const ready = (!qrShown || code === '' || qr.image !== '') && (!logoShown || logo !== '');

  const print = async () => {
    setPrinting(true);
    setPrintError('');
    try {
      await call('printReceipt');
    } catch (failure) {
      setPrintError(error_text(failure, translate));
    } finally {
      setPrinting(false);
    }
  };

  if (host === null) return null;
  const format = paper_format(paper);
  return (
    <RecordDialog title="Payment receipt" className="receipt-dialog" onClose={onClose} container={host}>
      <HeadingRow title={translate('Payment receipt')} onClose={onClose} />
      <div className="receipt-toolbar no-print">
        <div className="receipt-papers" role="group" aria-label={translate('Paper format')}>
          {PAPER_FORMATS.map((choice) => (
            <button
              key={choice.id}
              type="button"
              aria-pressed={paper === choice.id}
              title={translate(choice.hint)}
              onClick={() => setPaper(choice.id)}
            >
              {translate(choice.label)}
            </button>
          ))}
        </div>
        <div className="receipt-actions">
          <button type="button" onClick={onClose}>
            {translate('Close')}
          </button>
          <button type="button" className="primary" disabled={printing || !ready} onClick={() => void print()}>
            {translate('Print receipt')}
          </button>
        </div>
      </div>
      <ReceiptStage
        paper={paper}
        maxZoom={roll ? 1.2 : 0.95}
        receipt={receipt}
        design={design}
        logo={logoShown ? logo : undefined}
        qr={qrShown ? qr.image : undefined}
        onHeight={roll ? takeRollHeight : undefined}
      />
      {printError !== '' && (
        <p className="notice error no-print" role="alert">
          {translate('Printing failed. Payment is saved; retry printing.')} {printError}
        </p>
      )}
      {qr.error !== '' && (
        <p className="notice error no-print" role="alert">
          {qr.error}
        </p>
      )}
      <p className="receipt-note no-print">
        {translate('Payment is saved. You can reprint this receipt from payment history.')} {translate(format.hint)}
      </p>
    </RecordDialog>
  );
}
