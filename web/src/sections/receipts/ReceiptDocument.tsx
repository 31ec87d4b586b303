// The receipt itself on paper: an A4 page or an 80 mm roll. Texts and formats come from the
// nearest language and format contexts, so a receipt can be drawn in the language it was paid in.
import { forwardRef, type CSSProperties, type ReactNode } from 'react';
import type { Row } from '../../page/types';
import { month_label, useFormat } from '../../format';
import { useTranslate } from '../../i18n';
import { ColumnHeadings } from '../../ui/tables';
import {
  accent_colours,
  contact_lines,
  fee_breakdown,
  method_label,
  text_member,
  type PaperId,
  type ReceiptDesign,
} from './receiptModel';

export interface ReceiptDocumentProps {
  paper: PaperId;
  receipt: Row;
  design: ReceiptDesign;
  /** Image source of the logo; none draws no logo. */
  logo?: string;
  /** Image source of the QR code; none draws no code. */
  qr?: string;
}

export const ReceiptDocument = forwardRef<HTMLElement, ReceiptDocumentProps>(function ReceiptDocument(props, ref) {
  return props.paper === '80mm' ? <RollReceipt {...props} ref={ref} /> : <A4Receipt {...props} ref={ref} />;
});

/** What both layouts write the same way. */
function useReceiptWords(receipt: Row, design: ReceiptDesign) {
  const translate = useTranslate();
  const format = useFormat();
  const currency = text_member(receipt, 'currency');
  const money = (value: number) => format.format_money(value, currency);
  const fees = fee_breakdown(receipt);
  return {
    translate,
    money,
    fees,
    instituteName: text_member(receipt, 'institute_name') || design.instituteName,
    contacts: contact_lines(design),
    registration: design.registration.trim() === '' ? '' : `${translate('Registration no.')} ${design.registration}`,
    title: design.title.trim() === '' ? translate('Payment receipt') : design.title,
    number: text_member(receipt, 'receipt_number'),
    receivedOn: format.format_date(text_member(receipt, 'received_on')),
    month: month_label(text_member(receipt, 'month'), format.locale, 'receipt'),
    method: method_label(text_member(receipt, 'method'), translate),
    discountLabel: `${translate('Discount')} (${format.format_number(fees.discountPercent)}%)`,
    showDiscount: fees.hasFee && fees.discount > 0,
    late: receipt.late === true || receipt.late === 1,
    voided: receipt.voided === 1 || receipt.voided === true,
  };
}

/** Text with its line breaks kept. */
function Lines({ className, text }: { className: string; text: string }) {
  return <p className={className}>{text}</p>;
}

const A4Receipt = forwardRef<HTMLElement, ReceiptDocumentProps>(function A4Receipt({ receipt, design, logo, qr }, ref) {
  const words = useReceiptWords(receipt, design);
  const { translate, money, fees } = words;
  const accent = accent_colours(design.accent);
  const style = { '--receipt-ink': accent.ink, '--receipt-soft': accent.soft } as CSSProperties;
  const reference = text_member(receipt, 'reference');
  const collector = text_member(receipt, 'collector');
  const className = text_member(receipt, 'class_name');
  const showQr = design.showQr && qr !== undefined && qr !== '';

  return (
    <article ref={ref} className="receipt-doc receipt-a4" data-accent={accent.id} style={style}>
      <div className="receipt-spine" aria-hidden="true">
        <span>{words.number}</span>
      </div>
      <div className="receipt-page">
        <header className="receipt-head">
          <div className="receipt-brand">
            {logo !== undefined && logo !== '' && <img className="receipt-logo" src={logo} alt="" />}
            <div>
              <p className="receipt-institute">{words.instituteName}</p>
              {words.contacts.map((line) => (
                <Lines key={line} className="receipt-contact" text={line} />
              ))}
              {words.registration !== '' && <p className="receipt-contact">{words.registration}</p>}
            </div>
          </div>
          <div className="receipt-meta">
            <p className="receipt-title">{words.title}</p>
            <dl>
              <div>
                <dt>{translate('Receipt no.')}</dt>
                <dd className="receipt-number">{words.number}</dd>
              </div>
              <div>
                <dt>{translate('Received on')}</dt>
                <dd>{words.receivedOn}</dd>
              </div>
            </dl>
            {words.late && <p className="receipt-flag">{translate('Late payment')}</p>}
          </div>
        </header>

        <div className="receipt-columns">
          <section>
            <p className="receipt-caption">{translate('Received from')}</p>
            <p className="receipt-strong">{text_member(receipt, 'student_name')}</p>
            <p>{className}</p>
          </section>
          <section>
            <p className="receipt-caption">{translate('Payment')}</p>
            <p className="receipt-strong">{words.method}</p>
            {reference !== '' && (
              <p>
                {translate('Reference')}: {reference}
              </p>
            )}
            {collector !== '' && (
              <p>
                {translate('Collected by')}: {collector}
              </p>
            )}
          </section>
        </div>

        <table className="receipt-lines">
          <ColumnHeadings scope="col" columns={['Description', 'Month', 'Amount']} />
          <tbody>
            <tr>
              <td>
                <span className="receipt-strong">{translate('Monthly fee')}</span>
                <span className="receipt-subline">{className}</span>
              </td>
              <td>{words.month}</td>
              <td>
                <Amount text={money(fees.hasFee ? fees.fullFee : fees.paid)} />
              </td>
            </tr>
            {words.showDiscount && (
              <tr className="receipt-discount">
                <td>{words.discountLabel}</td>
                <td />
                <td>
                  <Amount text={`−${money(fees.discount)}`} />
                </td>
              </tr>
            )}
          </tbody>
        </table>

        <div className="receipt-bottom">
          <dl className="receipt-summary">
            {fees.hasFee && <SummaryRow label={translate('Fee due')} value={<Amount text={money(fees.due)} />} />}
            {fees.paidBefore > 0 && <SummaryRow label={translate('Paid before')} value={<Amount text={money(fees.paidBefore)} />} />}
            <SummaryRow label={translate('Balance remaining')} value={<Amount text={money(fees.balance)} />} />
          </dl>
          <div className="receipt-total">
            <span>{translate('Amount paid')}</span>
            <strong className="amount">{money(fees.paid)}</strong>
          </div>
        </div>

        {(showQr || design.showSignature) && (
          <div className="receipt-verify">
            {showQr && (
              <div className="receipt-qr">
                <img src={qr} alt={translate('Receipt QR code')} />
                <div>
                  <p className="receipt-strong">{translate('Scan to verify')}</p>
                  <p>{translate('Scan this code in Quillstead to confirm the receipt matches the institute’s records.')}</p>
                </div>
              </div>
            )}
            {design.showSignature && (
              <div className="receipt-signature">
                <span className="receipt-signature-line" />
                <p>{translate('Authorised signature')}</p>
              </div>
            )}
          </div>
        )}

        {design.notes.trim() !== '' && <Lines className="receipt-notes" text={design.notes} />}
        <footer className="receipt-footer">{design.footer}</footer>
      </div>
      {words.voided && <VoidStamp />}
    </article>
  );
});

/** A sum of money, kept on one line: a reader could take the first line of a split amount for all of it. */
function Amount({ text }: { text: string }) {
  return <span className="amount">{text}</span>;
}

function SummaryRow({ label, value }: { label: string; value: ReactNode }) {
  return (
    <div>
      <dt>{label}</dt>
      <dd>{value}</dd>
    </div>
  );
}

function VoidStamp() {
  const translate = useTranslate();
  return (
    <div className="receipt-void">
      <strong>{translate('VOID')}</strong>
      <span>{translate('Not valid as proof of payment')}</span>
    </div>
  );
}

function RollRow({ label, value, strong = false }: { label: string; value: ReactNode; strong?: boolean }) {
  if (value === '' || value === null || value === undefined) return null;
  return (
    <div className={strong ? 'roll-row roll-strong' : 'roll-row'}>
      <dt>{label}</dt>
      <dd>{value}</dd>
    </div>
  );
}

const RollReceipt = forwardRef<HTMLElement, ReceiptDocumentProps>(function RollReceipt({ receipt, design, logo, qr }, ref) {
  const words = useReceiptWords(receipt, design);
  const { translate, money, fees } = words;
  const showLogo = design.thermalShowLogo && logo !== undefined && logo !== '';
  const showQr = design.thermalShowQr && qr !== undefined && qr !== '';

  return (
    <article ref={ref} className="receipt-doc receipt-roll">
      <header className="roll-head">
        {showLogo && <img className="receipt-logo" src={logo} alt="" />}
        <p className="receipt-institute">{words.instituteName}</p>
        {words.contacts.map((line) => (
          <Lines key={line} className="receipt-contact" text={line} />
        ))}
        {words.registration !== '' && <p className="receipt-contact">{words.registration}</p>}
      </header>
      <div className="roll-rule" />
      <div className="roll-title">
        <p className="receipt-title">{words.title}</p>
        <p className="receipt-number">{words.number}</p>
        {words.late && <p className="receipt-flag">{translate('Late payment')}</p>}
      </div>
      <dl className="roll-rows">
        <RollRow label={translate('Date')} value={words.receivedOn} />
        <RollRow label={translate('Student')} value={text_member(receipt, 'student_name')} />
        <RollRow label={translate('Class')} value={text_member(receipt, 'class_name')} />
        <RollRow label={translate('Month')} value={words.month} />
      </dl>
      <div className="roll-rule" />
      <dl className="roll-rows">
        <RollRow label={translate('Monthly fee')} value={<Amount text={money(fees.hasFee ? fees.fullFee : fees.paid)} />} />
        {words.showDiscount && <RollRow label={words.discountLabel} value={<Amount text={`−${money(fees.discount)}`} />} />}
        {fees.paidBefore > 0 && <RollRow label={translate('Paid before')} value={<Amount text={`−${money(fees.paidBefore)}`} />} />}
      </dl>
      <div className="roll-rule" />
      <dl className="roll-rows">
        <RollRow label={translate('Amount paid')} value={<Amount text={money(fees.paid)} />} strong />
      </dl>
      <dl className="roll-rows">
        <RollRow label={translate('Method')} value={words.method} />
        <RollRow label={translate('Reference')} value={text_member(receipt, 'reference')} />
        <RollRow label={translate('Balance remaining')} value={<Amount text={money(fees.balance)} />} />
        {design.thermalShowCashier && <RollRow label={translate('Cashier')} value={text_member(receipt, 'collector')} />}
      </dl>
      {words.voided && (
        <p className="roll-void">
          {translate('VOID')} — {translate('Not valid as proof of payment')}
        </p>
      )}
      {showQr && (
        <div className="roll-qr">
          <img src={qr} alt={translate('Receipt QR code')} />
          <p>{translate('Scan to verify')}</p>
        </div>
      )}
      {design.thermalFooter.trim() !== '' && <Lines className="roll-footer" text={design.thermalFooter} />}
    </article>
  );
});
