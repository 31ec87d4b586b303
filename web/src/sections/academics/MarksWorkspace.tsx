// The marks workspace of one exam: the roster with each student's result, saving, publishing,
// late roster additions and the audit trail.
import { useEffect, useMemo, useRef, useState, type FormEvent, type KeyboardEvent } from 'react';
import { usePage } from '../../page/pageContext';
import type { Row } from '../../page/types';
import { call, while_current } from '../../bridge/call';
import { guard_close } from '../../bridge/closeGuard';
import { failure_text } from '../../bridge/errors';
import { useTranslate } from '../../i18n';
import { ErrorLine, RecordOptions, TranslatedOptions } from '../../ui/forms';
import { ScrollTable } from '../../ui/tables';
import type { RecordLists } from '../records/RecordsWorkspace';
import { useListPager } from '../records/directory';
import { RESULT_STATUSES, late_candidates, to_mark_units, units_text } from './analytics';

/** Where the page holds the typed marks while the lock has the workspace off the screen. */
export const KEPT_MARKS = 'marks-workspace';

/** A marks workspace as the lock took it off the screen: its unsaved marks, if any, and its page. */
export interface KeptMarks {
  exam: Row;
  entries: Record<string, Entry>;
  reason: string;
  dirty: boolean;
  page: number;
}

export interface MarksWorkspaceProps {
  exam: Row;
  lists: RecordLists;
  /** Unsaved marks of this exam from before a lock, shown over the loaded roster. */
  restored?: KeptMarks;
  /** The answered exam row after a change made here. */
  onExamChange: (exam: Row) => void;
  onBack: () => void;
}

interface Entry {
  status: string;
  text: string;
  units: number | null;
}

export function MarksWorkspace({ exam, lists, restored, onExamChange, onBack }: MarksWorkspaceProps) {
  const translate = useTranslate();
  const { keep_work, kept_work, take_work, is_locked } = usePage();
  const pendingRestore = useRef(restored);
  const [roster, setRoster] = useState<Row[]>([]);
  const [entries, setEntries] = useState<Record<string, Entry>>({});
  const [audit, setAudit] = useState<Row[]>([]);
  const [loading, setLoading] = useState(true);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const [reason, setReason] = useState('');
  const [chosen, setChosen] = useState('');
  const [dirty, setDirty] = useState(false);
  const table = useRef<HTMLTableElement>(null);
  const goToPage = useRef<(page: number) => void>(() => undefined);

  const examId = String(exam.id);
  const revision = exam.revision;
  const archived = exam.archived === 1;
  const published = exam.state === 'published';
  const maxMarks = units_text(exam.max_mark_units as number);

  useEffect(() => {
    setLoading(true);
    return while_current(
      Promise.all([call<Row[]>('examRoster', { id: examId }), call<Row[]>('academicAudit', { id: examId })]),
      ([rosterRows, auditRows]) => {
        setRoster(rosterRows);
        const next: Record<string, Entry> = {};
        for (const row of rosterRows) {
          const units = typeof row.mark_units === 'number' ? row.mark_units : null;
          next[String(row.student_id)] = { status: String(row.status), text: units_text(units), units };
        }
        const kept = pendingRestore.current;
        pendingRestore.current = undefined;
        // Once taken back, the held marks are gone: reopening the exam later starts from the roster.
        if (kept !== undefined && kept_work(KEPT_MARKS) === kept && String(kept.exam.id) === examId) {
          take_work(KEPT_MARKS);
          setEntries(kept.dirty ? { ...next, ...kept.entries } : next);
          setReason(kept.reason);
          setDirty(kept.dirty);
          // Once the roster is in, the page the user left is there to go back to.
          goToPage.current(kept.page);
        } else {
          setEntries(next);
          setDirty(false);
        }
        setAudit(auditRows);
        setLoading(false);
      },
      (failure) => {
        setError(failure_text(failure));
        setLoading(false);
      },
    );
  }, [examId, revision, kept_work, take_work]);

  // The lock takes the workspace off the screen without asking; what was typed is held until
  // the workspace comes back after the unlock.
  const unsaved = useRef({ exam, entries, reason, dirty, page: 1 });
  unsaved.current = { exam, entries, reason, dirty, page: unsaved.current.page };
  const question = useRef(() => window.confirm(translate('Discard unsaved changes?')));
  question.current = () => window.confirm(translate('Discard unsaved changes?'));
  useEffect(
    () => () => {
      const now = unsaved.current;
      if (!is_locked()) return;
      const kept: KeptMarks = { exam: now.exam, entries: now.entries, reason: now.reason, dirty: now.dirty, page: now.page };
      keep_work(KEPT_MARKS, kept, () => !now.dirty || question.current());
    },
    [is_locked, keep_work],
  );

  // Closing the window leaves the workspace too, so it asks the same question first.
  useEffect(() => {
    if (!dirty) return undefined;
    return guard_close(() => window.confirm(translate('Discard unsaved changes?')));
  }, [dirty, translate]);

  const pager = useListPager(roster, 'marks', examId);
  unsaved.current.page = pager.page;
  goToPage.current = pager.goTo;

  const entryOf = (studentId: string): Entry => entries[studentId] ?? { status: 'not_entered', text: '', units: null };

  const changeStatus = (studentId: string, status: string) => {
    setDirty(true);
    setEntries((previous) => ({
      ...previous,
      [studentId]: status === 'scored' ? { status, text: '0', units: 0 } : { status, text: '', units: null },
    }));
  };

  const changeMark = (studentId: string, text: string) => {
    setDirty(true);
    setEntries((previous) => ({
      ...previous,
      [studentId]: { ...entryOf(studentId), text, units: to_mark_units(text) },
    }));
  };

  // Enter moves on to the next mark that can be typed instead of submitting the form.
  const nextInput = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== 'Enter') return;
    event.preventDefault();
    const inputs = Array.from(table.current?.querySelectorAll<HTMLInputElement>('input') ?? []).filter(
      (element) => !element.disabled,
    );
    const at = inputs.indexOf(event.currentTarget);
    inputs[at + 1]?.focus();
  };

  /** Runs one change of the exam; answers whether it went through. */
  const act = async (action: () => Promise<Row>): Promise<boolean> => {
    setError('');
    setBusy(true);
    try {
      const answered = await action();
      onExamChange(answered);
      return true;
    } catch (failure) {
      setError(failure_text(failure));
      return false;
    } finally {
      setBusy(false);
    }
  };

  const save = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    void act(() =>
      call<Row>('saveExamMarks', {
        id: examId,
        revision,
        reason: published ? reason : '',
        results: roster.map((row) => {
          const entry = entryOf(String(row.student_id));
          return { studentId: row.student_id, status: entry.status, markUnits: entry.status === 'scored' ? entry.units : null };
        }),
      }),
    );
  };

  // Only a draft that is not archived offers late additions. The class's active students are
  // gathered in one pass over the enrolments, and the whole list is walked once per change of
  // the lists or the roster, never per keystroke: at 100,000 students a check of every student
  // against every enrolment would stop the page for minutes.
  const offersAdditions = !published && !archived;
  const classId = exam.class_id;
  const candidates = useMemo(() => {
    if (!offersAdditions) return [];
    return late_candidates(lists.students, lists.enrollments, classId, roster);
  }, [offersAdditions, classId, lists.enrollments, lists.students, roster]);
  const anyUnresolved = roster.length === 0 || roster.some((row) => entryOf(String(row.student_id)).status === 'not_entered');

  const leave = () => {
    if (dirty && !window.confirm(translate('Discard unsaved changes?'))) return;
    onBack();
  };

  return (
    <section className="panel marks-workspace">
      <div className="marks-head">
        <div>
          <h2>{String(exam.title ?? '')}</h2>
          <p className="muted">
            {[exam.subject_name, exam.teacher_name, exam.exam_date].map((part) => String(part ?? '')).join(' · ')}
          </p>
        </div>
        <button type="button" className="secondary" onClick={leave}>
          {translate('Back to exams')}
        </button>
      </div>
      <p className="marks-facts">
        {translate('Maximum marks')}: {maxMarks} · {translate(String(exam.state))}
        {archived && ` · ${translate('Archived')}`}
      </p>
      <ErrorLine message={error} />
      {loading ? (
        <p className="loading-line">{translate('Loading…')}</p>
      ) : (
        <form onSubmit={save}>
          <fieldset disabled={busy || archived}>
            <ScrollTable className="marks-table" focusable tableRef={table} columns={['Student', 'Result status', 'Marks']}>
              {pager.items.map((row) => {
                const studentId = String(row.student_id);
                const name = String(row.student_name ?? '');
                const entry = entryOf(studentId);
                const scored = entry.status === 'scored';
                return (
                  <tr key={studentId}>
                    <td>{name}</td>
                    <td>
                      <select
                        aria-label={`${name} ${translate('Result status')}`}
                        value={entry.status}
                        onChange={(event) => changeStatus(studentId, event.target.value)}
                      >
                        <TranslatedOptions values={RESULT_STATUSES} />
                      </select>
                    </td>
                    <td>
                      <input
                        type="number"
                        step={0.01}
                        min={0}
                        max={maxMarks}
                        required={scored}
                        disabled={!scored}
                        aria-label={`${name} ${translate('Marks')}`}
                        value={entry.text}
                        onChange={(event) => changeMark(studentId, event.target.value)}
                        onKeyDown={nextInput}
                      />
                    </td>
                  </tr>
                );
              })}
            </ScrollTable>
          </fieldset>
          {/* Paging only shows other rows, so it stays usable on a read-only roster. */}
          {pager.bar}
          <fieldset disabled={busy || archived}>
            {published && (
              <label className="field">
                <span className="field-caption">{translate('Correction reason')}</span>
                <textarea value={reason} required maxLength={240} onChange={(event) => setReason(event.target.value)} />
              </label>
            )}
            <div className="marks-actions">
              <button type="submit" className="primary" disabled={!dirty}>
                {translate('Save marks')}
              </button>
              <button
                type="button"
                className="secondary"
                disabled={dirty || published || anyUnresolved}
                onClick={() => void act(() => call<Row>('publishExam', { id: examId, revision }))}
              >
                {translate('Publish results')}
              </button>
            </div>
            {offersAdditions && (
              <div className="roster-add">
                <label className="field">
                  <span className="field-caption">{translate('Add late-enrolled student')}</span>
                  <select
                    aria-label={translate('Add late-enrolled student')}
                    value={chosen}
                    onChange={(event) => setChosen(event.target.value)}
                  >
                    <option value="">{translate('Select student')}</option>
                    <RecordOptions records={candidates} />
                  </select>
                </label>
                <button
                  type="button"
                  className="secondary"
                  disabled={busy || dirty || chosen === ''}
                  onClick={() =>
                    void act(() => call<Row>('addExamStudent', { id: examId, revision, studentId: chosen })).then((added) => {
                      if (added) setChosen('');
                    })
                  }
                >
                  {translate('Add to roster')}
                </button>
              </div>
            )}
          </fieldset>
        </form>
      )}
      <details className="audit-history">
        <summary>{translate('Audit history')}</summary>
        <ul>
          {audit.map((entry) => (
            <li key={String(entry.id)}>
              {String(entry.created_at ?? '')} · {String(entry.operator ?? '')} · {translate(String(entry.reason ?? ''))}
            </li>
          ))}
        </ul>
      </details>
    </section>
  );
}
