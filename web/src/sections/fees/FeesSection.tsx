// The fees section: the front desk of monthly fee collection. A student is found by card
// (typed, keyboard scanner or camera) or from the list; the dues list jumps to a student's
// unpaid month; receipts are looked up on their own tab.
import { useEffect, useMemo, useRef, useState, type FormEvent } from 'react';
import { call, while_current } from '../../bridge/call';
import { error_text, failure_text } from '../../bridge/errors';
import type { Row } from '../../page/types';
import { CameraCapture } from '../../camera/CameraCapture';
import { institute_today, useFormat } from '../../format';
import { useTranslate } from '../../i18n';
import { ErrorLine, RecordOptions } from '../../ui/forms';
import { MonthPicker } from '../../ui/pickers';
import { ScrollTable } from '../../ui/tables';
import { PersonAvatar } from '../../uploads/PersonAvatar';
import { useListPager } from '../records/directory';
import type { RecordLists, RecordsSectionProps } from '../records/RecordsWorkspace';
import { ReceiptLookup } from '../receipts/ReceiptLookup';
import { StudentDetailsDialog } from '../students/StudentDetailsDialog';
import { BillingCollectionView } from './BillingCollectionView';
import { StudentPicker } from '../records/StudentPicker';
import { ChargeStatusBadges, MoneyOrNeeded, type MonthRow } from './billing';
import './fees.css';

type DeskTab = 'collection' | 'dues' | 'lookup';

const TABS: ReadonlyArray<{ id: DeskTab; label: string }> = [
  { id: 'collection', label: 'Collection' },
  { id: 'dues', label: 'Dues' },
  { id: 'lookup', label: 'Receipt lookup' },
];

export function FeesSection({ lists, isOwner }: RecordsSectionProps) {
  const translate = useTranslate();
  return (
    <div className="fee-desk">
      <h1 className="page-title">{translate('Fees')}</h1>
      <CollectionDesk lists={lists} isOwner={isOwner} />
    </div>
  );
}

function nameOf(student: Row): string {
  return typeof student.name === 'string' ? student.name : '';
}

export function CollectionDesk({ lists, isOwner }: { lists: RecordLists; isOwner: boolean }) {
  const translate = useTranslate();
  const [tab, setTab] = useState<DeskTab>('collection');
  const [student, setStudent] = useState<Row | null>(null);
  const [presetClass, setPresetClass] = useState('');
  const [presetMonth, setPresetMonth] = useState('');
  const [cardCode, setCardCode] = useState('');
  const [camera, setCamera] = useState(false);
  const [cardError, setCardError] = useState('');
  const [details, setDetails] = useState<Row | null>(null);
  // The details dialog takes payments of its own; the desk behind it reads the billing again
  // when it closes so it never offers a month that was just paid.
  const [reload, setReload] = useState(0);
  // The look-up in flight. It changes nothing on screen: in the real window every drawn change
  // costs a paint, and one before the answer would hold the answer back behind it.
  const looking = useRef(false);
  const cardField = useRef<HTMLInputElement>(null);

  const choose = (next: Row | null) => {
    setStudent(next);
    setPresetClass('');
    setPresetMonth('');
  };

  const lookUp = async (text: string) => {
    // A scan never acts behind an open dialog, and a second scan of the same card while the
    // first look-up runs is the same look-up.
    if (looking.current || document.querySelector('dialog[open]') !== null) return;
    const code = text.trim().toUpperCase();
    if (code === '') return;
    looking.current = true;
    setCardError('');
    try {
      const found = await call<Row>('findStudentByCard', { code });
      choose(found);
      setCardCode('');
      setCamera(false);
    } catch (failure) {
      setCardError(error_text(failure, translate));
    } finally {
      looking.current = false;
    }
  };

  const submit = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    void lookUp(cardCode);
  };

  useEffect(() => {
    if (tab === 'collection') cardField.current?.focus();
  }, [tab]);

  // The card look-up and the dues list may answer a shorter row; the record lists hold the
  // student's photo and the details the dialog shows.
  // One student is looked up when chosen: a map of the whole list would be built again each
  // time the desk opens, a tenth of a second at 100,000 students.
  const recordOf = (id: unknown): Row | undefined => lists.students.find((row) => row.id === id);
  const shown = useMemo(
    () => (student === null ? null : (recordOf(student.id) ?? student)),
    [lists.students, student],
  );

  return (
    <>
      <div className="desk-tabs" role="group" aria-label={translate('Fees')}>
        {TABS.map((item) => (
          <button
            key={item.id}
            type="button"
            aria-pressed={tab === item.id}
            className={tab === item.id ? 'desk-tab active' : 'desk-tab'}
            onClick={() => {
              setTab(item.id);
              setCamera(false);
            }}
          >
            {translate(item.label)}
          </button>
        ))}
      </div>
      {tab === 'collection' && (
        <div className="collection-layout">
          <section className="panel student-finder">
            <h2>{translate('Select student')}</h2>
            <p className="field-note">{translate('Scan a card or choose a student to collect a monthly payment.')}</p>
            <form className="card-form" onSubmit={submit}>
              <label className="field">
                <span className="field-caption">{translate('Card code')}</span>
                <input
                  ref={cardField}
                  data-scan-input=""
                  autoComplete="off"
                  spellCheck={false}
                  value={cardCode}
                  onChange={(event) => setCardCode(event.target.value)}
                />
              </label>
              <div className="card-actions">
                <button type="submit" className="primary" disabled={cardCode.trim() === ''}>
                  {translate('Find student')}
                </button>
                <button type="button" className="secondary" aria-pressed={camera} onClick={() => setCamera((on) => !on)}>
                  {translate(camera ? 'Stop camera' : 'Start camera')}
                </button>
              </div>
            </form>
            <ErrorLine message={cardError} />
            {camera && <CameraCapture onRead={(text) => void lookUp(text)} onClose={() => setCamera(false)} />}
            <StudentPicker students={lists.students} value={student === null ? '' : String(student.id)} onChange={choose} />
          </section>
          <section className="panel collection-panel">
            {shown === null ? (
              <>
                <h2>{translate('Collect a payment')}</h2>
                <p className="empty-line">{translate('Choose a student, class and month.')}</p>
              </>
            ) : (
              <>
                <div className="selected-student">
                  <PersonAvatar
                    name={nameOf(shown)}
                    photoId={typeof shown.photo_id === 'string' ? shown.photo_id : null}
                    tone="amber"
                    size="large"
                  />
                  <div>
                    <h2>{nameOf(shown)}</h2>
                    <p className="field-note">{translate('Choose class and month, then record payment.')}</p>
                  </div>
                  <button type="button" className="secondary view-details" onClick={() => setDetails(shown)}>
                    {translate('View details')}
                  </button>
                </div>
                <BillingCollectionView
                  key={`${String(shown.id)}|${presetClass}|${presetMonth}`}
                  studentId={String(shown.id)}
                  isOwner={isOwner}
                  presetClass={presetClass}
                  presetMonth={presetMonth}
                  reload={reload}
                />
              </>
            )}
          </section>
        </div>
      )}
      {tab === 'dues' && (
        <DuesList
          lists={lists}
          onSelect={(studentId, classId, month, name) => {
            setStudent(recordOf(studentId) ?? { id: studentId, name });
            setPresetClass(classId);
            setPresetMonth(month);
            setTab('collection');
          }}
        />
      )}
      {tab === 'lookup' && <ReceiptLookup />}
      {details !== null && (
        <StudentDetailsDialog
          student={details}
          lists={lists}
          isOwner={isOwner}
          onClose={() => {
            setDetails(null);
            setReload((value) => value + 1);
          }}
        />
      )}
    </>
  );
}

export interface DuesListProps {
  lists: RecordLists;
  onSelect: (studentId: string, classId: string, month: string, name: string) => void;
}

export function DuesList({ lists, onSelect }: DuesListProps) {
  const translate = useTranslate();
  const format = useFormat();
  const [classId, setClassId] = useState('');
  const [month, setMonth] = useState(() => institute_today({ timeZone: format.context.timeZone }).slice(0, 7));
  const [retry, setRetry] = useState(0);
  const [rows, setRows] = useState<MonthRow[]>([]);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState('');
  const pager = useListPager(rows, 'dues', `${classId}|${month}`);

  useEffect(() => {
    setLoading(true);
    setError('');
    return while_current(
      call<MonthRow[]>('billingDues', { classId, month }),
      (answer) => {
        setRows(answer);
        setLoading(false);
      },
      (failure) => {
        setError(failure_text(failure));
        setLoading(false);
      },
    );
  }, [classId, month, retry]);

  return (
    <section className="panel dues-panel">
      <h2>{translate('Unpaid students')}</h2>
      <div className="fee-filters">
        <label className="field">
          <span className="field-caption">{translate('Class')}</span>
          <select value={classId} onChange={(event) => setClassId(event.target.value)}>
            <option value="">{translate('All')}</option>
            <RecordOptions records={lists.classes} />
          </select>
        </label>
        <MonthPicker value={month} onChange={setMonth} />
      </div>
      {loading ? (
        <p className="loading-line">{translate('Loading…')}</p>
      ) : error !== '' ? (
        <div className="notice error load-error" role="alert">
          <span>{error}</span>
          <button type="button" className="secondary" onClick={() => setRetry((value) => value + 1)}>
            {translate('Retry')}
          </button>
        </div>
      ) : rows.length === 0 ? (
        <p className="empty-line">{translate('No unpaid students for this month.')}</p>
      ) : (
        <>
          <ScrollTable className="dues-table" columns={['Student', 'Class', 'Remaining balance', 'Status', 'Actions']}>
            {pager.items.map((row) => (
              <tr key={`${row.student_id}|${row.class_id}|${row.month}`}>
                <td>{row.student_name}</td>
                <td>{row.class_name}</td>
                <td>
                  <MoneyOrNeeded amount={row.balance_minor} currency={row.currency} />
                </td>
                <td>
                  <ChargeStatusBadges row={row} />
                </td>
                <td>
                  <button
                    type="button"
                    className="text-button"
                    onClick={() => onSelect(row.student_id, row.class_id, row.month, row.student_name)}
                  >
                    {translate('Make payment')}
                  </button>
                </td>
              </tr>
            ))}
          </ScrollTable>
          {pager.bar}
        </>
      )}
    </section>
  );
}
