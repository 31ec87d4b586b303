import { useEffect, useId, useMemo, useState, type KeyboardEvent } from 'react';
import { call, while_current } from '../../bridge/call';
import { failure_text } from '../../bridge/errors';
import type { Row } from '../../page/types';
import { useFormat } from '../../format';
import { useTranslate } from '../../i18n';
import { Popup } from '../../ui/dialogs';
import { ErrorLine, StatusBadge } from '../../ui/forms';
import { tab_for_key } from '../../ui/tabKeys';
import { PersonAvatar } from '../../uploads/PersonAvatar';
import { StudentProgress } from '../academics/StudentProgress';
import { OutstandingBadges } from '../fees/billing';
import { StudentFeesTab } from '../fees/StudentFeesTab';
import { useListPager } from '../records/directory';
import type { RecordLists } from '../records/RecordsWorkspace';
import { AttendanceHistory } from './AttendanceHistory';
import { enrolments_of, is_active, text_of } from './studentLogic';
import './students.css';

type Tab = 'overview' | 'fees' | 'attendance' | 'progress';

const TAB_TITLES: Record<Tab, string> = {
  overview: 'Overview',
  fees: 'Fees & payments',
  attendance: 'Attendance',
  progress: 'Progress',
};

interface Billing {
  balances?: Record<string, number>;
  unknown_months?: number;
}

export interface StudentDetailsDialogProps {
  student: Row;
  lists: RecordLists;
  isOwner: boolean;
  onClose: () => void;
}

/** Everything about one student in one popup: overview, fees, attendance and, for owners, progress. */
export function StudentDetailsDialog({ student, lists, isOwner, onClose }: StudentDetailsDialogProps) {
  const translate = useTranslate();
  const baseId = useId();
  const studentId = text_of(student.id);
  const tabs: Tab[] = isOwner ? ['overview', 'fees', 'attendance', 'progress'] : ['overview', 'fees', 'attendance'];
  const [tab, setTab] = useState<Tab>('overview');
  const [billing, setBilling] = useState<Billing | null>(null);
  const [billingError, setBillingError] = useState('');
  const [exams, setExams] = useState<Row[]>([]);
  const [examsError, setExamsError] = useState('');

  // The dues are read again on every tab change, so a payment made in the fees tab shows in
  // the overview at once.
  useEffect(
    () =>
      while_current(
        call<Billing>('studentBilling', { studentId }),
        (reply) => {
          setBilling(reply);
          setBillingError('');
        },
        (failure) => setBillingError(failure_text(failure)),
      ),
    [studentId, tab],
  );

  useEffect(() => {
    if (tab !== 'progress') return undefined;
    return while_current(
      call<Row[]>('listExams'),
      (reply) => {
        setExams(Array.isArray(reply) ? reply : []);
        setExamsError('');
      },
      (failure) => setExamsError(failure_text(failure)),
    );
  }, [tab]);

  const onTabKey = (event: KeyboardEvent<HTMLButtonElement>, index: number) => {
    const target = tab_for_key(event.key, index, tabs.length);
    if (target === null) return;
    event.preventDefault();
    const next = tabs[target];
    setTab(next);
    document.getElementById(`${baseId}-tab-${next}`)?.focus();
  };

  return (
    <Popup title="Student details" className="student-details-dialog" onClose={onClose}>
      <div className="student-details-heading">
        <PersonAvatar name={text_of(student.name)} photoId={text_of(student.photo_id)} size="large" />
        <h4>{text_of(student.name)}</h4>
      </div>
      <div className="details-tabs" role="tablist" aria-label={translate('Student details')}>
        {tabs.map((id, index) => (
          <button
            key={id}
            type="button"
            role="tab"
            id={`${baseId}-tab-${id}`}
            aria-controls={`${baseId}-panel`}
            aria-selected={id === tab}
            tabIndex={id === tab ? 0 : -1}
            onClick={() => setTab(id)}
            onKeyDown={(event) => onTabKey(event, index)}
          >
            {translate(TAB_TITLES[id])}
          </button>
        ))}
      </div>
      <div role="tabpanel" id={`${baseId}-panel`} aria-labelledby={`${baseId}-tab-${tab}`} className="details-panel">
        {tab === 'overview' && (
          <StudentOverview student={student} lists={lists} billing={billing} error={billingError || examsError} />
        )}
        {tab === 'fees' && <StudentFeesTab studentId={studentId} isOwner={isOwner} lists={lists} />}
        {tab === 'attendance' && <AttendanceHistory studentId={studentId} classes={lists.classes} />}
        {tab === 'progress' && isOwner && <StudentProgress studentId={studentId} lists={lists} exams={exams} />}
      </div>
    </Popup>
  );
}

function StudentOverview({ student, lists, billing, error }: { student: Row; lists: RecordLists; billing: Billing | null; error: string }) {
  const translate = useTranslate();
  const format = useFormat();
  const studentId = text_of(student.id);
  const enrolments = useMemo(() => enrolments_of(lists.enrollments, studentId), [lists.enrollments, studentId]);
  const pager = useListPager(enrolments, 'student-enrollments', studentId);
  const className = (classId: unknown) => text_of(lists.classes.find((row) => row.id === classId)?.name);
  const dateOfBirth = text_of(student.date_of_birth);
  const properties: Array<[string, string]> = [
    ['Email', text_of(student.email)],
    ['Phone', text_of(student.phone)],
    ['Address', text_of(student.address)],
    ['Date of birth', dateOfBirth === '' ? '' : format.format_date(dateOfBirth)],
    ['Guardian name', text_of(student.guardian_name)],
    ['Guardian phone', text_of(student.guardian_phone)],
  ];
  const unknownMonths = Number(billing?.unknown_months ?? 0);
  return (
    <div className="student-overview">
      <StatusBadge active={is_active(student)} />
      <dl className="property-list">
        {properties.map(([label, value]) => (
          <div key={label} className="property">
            <dt>{translate(label)}</dt>
            <dd>{value.trim() === '' ? '—' : value}</dd>
          </div>
        ))}
      </dl>
      <h4>{translate('Enrolled classes')}</h4>
      <ul className="enrolment-lines">
        {pager.items.map((row) => (
          <li key={text_of(row.class_id)}>
            <span>{className(row.class_id)}</span>
            <span className={`badge ${is_active(row) ? 'active' : 'inactive'}`}>
              {translate(is_active(row) ? 'Active' : 'Withdrawn')}
            </span>
          </li>
        ))}
      </ul>
      {pager.bar}
      <h4>{translate('Outstanding')}</h4>
      <OutstandingBadges balances={billing?.balances ?? {}} unknownMonths={unknownMonths} />
      <ErrorLine message={error} />
    </div>
  );
}
