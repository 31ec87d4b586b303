// One class in the catalogue: what it is, when and where it meets, who is enrolled and, for
// owners, its attendance policy.
import type { Row } from '../../page/types';
import { call } from '../../bridge/call';
import { useDerived } from '../../data/sharedLists';
import { useTranslate } from '../../i18n';
import { ActionButton } from '../../ui/forms';
import { Icon } from '../../ui/Icon';
import { useListPager } from '../records/directory';
import { useRecords } from '../records/RecordsWorkspace';
import { Property } from '../subjects/fields';
import { AttendancePolicyPanel } from './AttendancePolicyPanel';
import { rows_from_schedules, weekday_name } from './timetable';

const NO_ENROLMENTS: readonly Row[] = [];

function names_by_id(students: readonly Row[]): Map<string, string> {
  return new Map(students.map((student) => [String(student.id), String(student.name ?? '')]));
}

function active_enrolments_by_class(enrollments: readonly Row[]): Map<string, Row[]> {
  const byClass = new Map<string, Row[]>();
  for (const item of enrollments) {
    if (item.active !== 1 && item.active !== true) continue;
    const key = String(item.class_id);
    const rows = byClass.get(key);
    if (rows === undefined) byClass.set(key, [item]);
    else rows.push(item);
  }
  return byClass;
}

// Made once per list and shared by every block: at 100,000 students each block building its
// own look-ups made every change of the section (a dialog opening, say) a long wait.
function ClassEnrolments({ row }: { row: Row }) {
  const translate = useTranslate();
  const { lists, save } = useRecords();
  const byClass = useDerived(lists.enrollments, 'active-enrolments-by-class', active_enrolments_by_class);
  const enrolments = byClass.get(String(row.id)) ?? NO_ENROLMENTS;
  const pager = useListPager(enrolments, 'class-enrollments', row.id);
  const names = useDerived(lists.students, 'student-names-by-id', names_by_id);
  return (
    <details className="class-enrollments">
      <summary>
        <Icon name="students" size={16} />
        {translate('Enrolled students')} ({enrolments.length})
      </summary>
      {pager.items.map((item) => (
        <div key={String(item.student_id)} className="class-row enrolment-row">
          <span className="class-row-main">{names.get(String(item.student_id)) ?? ''}</span>
          <ActionButton
            className="secondary"
            onAction={() => save(() => call('unenroll', { studentId: item.student_id, classId: row.id }))}
          >
            {translate('Withdraw')}
          </ActionButton>
        </div>
      ))}
      {enrolments.length > 0 && pager.bar}
    </details>
  );
}

export function ClassBlock({ row, halls, onEdit }: { row: Row; halls: readonly Row[]; onEdit: () => void }) {
  const translate = useTranslate();
  const { isOwner, lists, save } = useRecords();
  const online = row.class_type === 'online';
  const hallNames = new Map(halls.map((hall) => [hall.id, String(hall.name ?? '')]));
  const schedule = String(row.schedule ?? '');
  const policyKey = `${String(row.id)}:${String(row.attendance_enabled)}:${String(row.opens_before)}:${String(row.closes_after)}`;

  return (
    <article className="class-detail">
      <div className="class-detail-heading">
        <h3>
          <Icon name="classes" size={18} />
          <span>{String(row.name ?? '')}</span>
        </h3>
        <button type="button" className="text-button" onClick={onEdit}>
          {translate('Edit')}
        </button>
      </div>
      <Property label="Subject">{String(row.subject_name ?? '') || '—'}</Property>
      <Property label="Instructor">{String(row.instructor_name ?? '') || '—'}</Property>
      {row.instructor_active === 0 && (
        <p className="notice error">{translate('Instructor is inactive. Reassign this class.')}</p>
      )}
      {row.needs_setup === true ? (
        <p className="setup-hint">
          {translate('Setup required')}
          {schedule !== '' && ` · ${schedule}`}
        </p>
      ) : (
        <ul className="schedule-chips">
          {rows_from_schedules(row.schedules).map((session) => (
            <li key={session.weekday} className="schedule-chip">
              <span>
                {translate(weekday_name(session.weekday))} {session.startTime}–{session.endTime}
              </span>
              <span className="schedule-chip-place">
                {online
                  ? translate('Online')
                  : session.hallId !== null && hallNames.has(session.hallId)
                    ? hallNames.get(session.hallId)
                    : translate('Unassigned — room conflicts cannot be checked')}
              </span>
            </li>
          ))}
        </ul>
      )}
      <p className="class-zone">
        <Icon name="clock" size={14} />
        <span>{String(row.time_zone ?? '')}</span>
      </p>
      {String(row.description ?? '') !== '' && <p className="record-description">{String(row.description)}</p>}
      <ClassEnrolments row={row} />
      {isOwner && lists.attendanceWindows && <AttendancePolicyPanel key={policyKey} row={row} save={save} />}
    </article>
  );
}
