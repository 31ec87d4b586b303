// A student's monthly charges and payments with filters, and the receipt of every payment.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { call } from '../../bridge/call';
import { error_text } from '../../bridge/errors';
import type { Row } from '../../page/types';
import { sum_minor_units, useFormat } from '../../format';
import { useTranslate } from '../../i18n';
import { TranslatedOptions } from '../../ui/forms';
import { MonthPicker } from '../../ui/pickers';
import { ScrollTable } from '../../ui/tables';
import { useListPager } from '../records/directory';
import { ReceiptDialog } from '../receipts/ReceiptDialog';
import { ledger_status, status_class } from './feeMath';

const STATUSES = ['Unpaid', 'Partially paid', 'Paid', 'Waived', 'Cancelled'] as const;

interface Charge extends Row {
  id: string;
  class_id: string;
  class_name: string;
  month: string;
  amount_minor: number;
  paid_minor: number;
  currency: string;
  cancelled: number;
  concession: string | null;
}

interface Payment extends Row {
  id: string;
  charge_id: string;
  class_name: string;
  month: string;
  amount_minor: number;
  currency: string;
  voided: number;
  late: number;
  received_on: string;
  collector: string;
}

/** Sums per currency of what the charges still ask for; cancelled charges ask for nothing. */
function outstanding(charges: readonly Charge[]): Array<[string, bigint]> {
  const byCurrency = new Map<string, number[]>();
  for (const charge of charges) {
    if (charge.cancelled === 1) continue;
    const list = byCurrency.get(charge.currency) ?? [];
    list.push(charge.amount_minor - charge.paid_minor);
    byCurrency.set(charge.currency, list);
  }
  return [...byCurrency].map(([currency, amounts]) => [currency, sum_minor_units(amounts)]);
}

export function FeeLedger({ studentId }: { studentId: string }) {
  const translate = useTranslate();
  const format = useFormat();
  const [charges, setCharges] = useState<Charge[]>([]);
  const [payments, setPayments] = useState<Payment[]>([]);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState('');
  const [retry, setRetry] = useState(0);
  const [classFilter, setClassFilter] = useState('');
  const [monthFilter, setMonthFilter] = useState('');
  const [statusFilter, setStatusFilter] = useState('');
  const [receipt, setReceipt] = useState<Row | null>(null);
  const latest = useRef(0);
  // A failure is worded in the language of the moment it happened; a language change reloads nothing.
  const translateNow = useRef(translate);
  translateNow.current = translate;

  useEffect(() => {
    const ticket = latest.current + 1;
    latest.current = ticket;
    setLoading(true);
    Promise.all([call<Charge[]>('listCharges', { studentId }), call<Payment[]>('listPayments', { studentId })])
      .then(
        ([chargeRows, paymentRows]) => {
          if (latest.current !== ticket) return;
          setCharges(chargeRows);
          setPayments(paymentRows);
          setError('');
        },
        (failure: unknown) => {
          if (latest.current === ticket) setError(error_text(failure, translateNow.current));
        },
      )
      .finally(() => {
        if (latest.current === ticket) setLoading(false);
      });
    return () => {
      if (latest.current === ticket) latest.current = ticket + 1;
    };
  }, [studentId, retry]);

  const classes = useMemo(() => {
    const seen = new Map<string, string>();
    for (const charge of charges) if (!seen.has(charge.class_id)) seen.set(charge.class_id, charge.class_name);
    return [...seen];
  }, [charges]);

  const kept = useMemo(
    () =>
      charges.filter(
        (charge) =>
          (classFilter === '' || charge.class_id === classFilter) &&
          (monthFilter === '' || charge.month === monthFilter) &&
          (statusFilter === '' || ledger_status(charge) === statusFilter),
      ),
    [charges, classFilter, monthFilter, statusFilter],
  );
  const keptPayments = useMemo(() => {
    const ids = new Set(kept.map((charge) => charge.id));
    return payments.filter((payment) => ids.has(payment.charge_id));
  }, [kept, payments]);

  const reset = `${studentId}|${classFilter}|${monthFilter}|${statusFilter}`;
  const chargePager = useListPager(kept, 'student-charges', reset);
  const paymentPager = useListPager(keptPayments, 'student-payments', reset);

  const openReceipt = useCallback(
    async (id: string) => {
      try {
        setReceipt(await call<Row>('getReceipt', { id }));
      } catch (failure) {
        setError(error_text(failure, translate));
      }
    },
    [translate],
  );

  return (
    <section className="fee-ledger">
      <div className="outstanding-badges">
        {outstanding(charges).map(([currency, amount]) => (
          <span key={currency} className="badge outstanding">
            {translate('Outstanding')}: {format.format_money(amount, currency)}
          </span>
        ))}
      </div>
      <div className="fee-filters">
        <label className="field">
          <span className="field-caption">{translate('Class')}</span>
          <select value={classFilter} onChange={(event) => setClassFilter(event.target.value)}>
            <option value="">{translate('All')}</option>
            {classes.map(([id, name]) => (
              <option key={id} value={id}>
                {name}
              </option>
            ))}
          </select>
        </label>
        <MonthPicker value={monthFilter} onChange={setMonthFilter} optional />
        <label className="field">
          <span className="field-caption">{translate('Status')}</span>
          <select value={statusFilter} onChange={(event) => setStatusFilter(event.target.value)}>
            <option value="">{translate('All')}</option>
            <TranslatedOptions values={STATUSES} />
          </select>
        </label>
      </div>
      {error !== '' && (
        <div className="notice error" role="alert">
          <span>{error}</span>{' '}
          <button type="button" className="secondary" onClick={() => setRetry((value) => value + 1)}>
            {translate('Retry')}
          </button>
        </div>
      )}
      {loading ? (
        <p className="loading-line">{translate('Loading…')}</p>
      ) : (
        <>
          <h4>{translate('Monthly charges')}</h4>
          {kept.length === 0 ? (
            <p className="empty-line">{translate('Not charged')}</p>
          ) : (
            <>
              <ScrollTable className="ledger-charges" columns={['Class', 'Month', 'Fee', 'Paid', 'Status', 'Actions']}>
                {chargePager.items.map((charge) => {
                  const status = ledger_status(charge);
                  return (
                    <tr key={charge.id}>
                      <td>{charge.class_name}</td>
                      <td>{charge.month}</td>
                      <td>{format.format_money(charge.amount_minor, charge.currency)}</td>
                      <td>{format.format_money(charge.paid_minor, charge.currency)}</td>
                      <td>
                        <span className={`badge payment-status ${status_class(status)}`}>{translate(status)}</span>
                        {charge.concession !== null && charge.concession !== undefined && (
                          <>
                            {' '}
                            <span className="badge concession">
                              {translate(charge.concession === 'half' ? 'Half-fee offer' : 'Free month')}
                            </span>
                          </>
                        )}
                      </td>
                      <td />
                    </tr>
                  );
                })}
              </ScrollTable>
              {chargePager.bar}
            </>
          )}
          <h4>{translate('Payment history')}</h4>
          <ScrollTable className="ledger-payments" columns={['Class', 'Month', 'Amount paid', 'Received on', 'Collected by', 'Actions']}>
            {paymentPager.items.map((payment) => (
              <tr key={payment.id}>
                <td>{payment.class_name}</td>
                <td>{payment.month}</td>
                <td>
                  {format.format_money(payment.amount_minor, payment.currency)}
                  {payment.voided === 1 && <> {translate('VOIDED')}</>}
                  {payment.late === 1 && (
                    <>
                      {' '}
                      <span className="badge overdue">{translate('Late payment')}</span>
                    </>
                  )}
                </td>
                <td>{format.format_date(payment.received_on)}</td>
                <td>{payment.collector}</td>
                <td>
                  <button type="button" className="text-button" onClick={() => void openReceipt(payment.id)}>
                    {translate('Receipt')}
                  </button>
                </td>
              </tr>
            ))}
          </ScrollTable>
          {paymentPager.bar}
        </>
      )}
      {receipt !== null && <ReceiptDialog receipt={receipt} onClose={() => setReceipt(null)} />}
    </section>
  );
}
