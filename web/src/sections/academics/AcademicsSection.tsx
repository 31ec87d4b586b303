// The academics section: the owner's exams with their marks, and the statistics view.
import { useCallback, useEffect, useRef, useState } from 'react';
import { usePage } from '../../page/pageContext';
import type { Row } from '../../page/types';
import { call } from '../../bridge/call';
import { failure_text } from '../../bridge/errors';
import { useTranslate } from '../../i18n';
import { SearchField } from '../../ui/forms';
import { ScrollTable } from '../../ui/tables';
import type { RecordsSectionProps } from '../records/RecordsWorkspace';
import { useListPager } from '../records/directory';
import { AnalyticsView } from './AnalyticsView';
import { ExamForm } from './ExamForm';
import { KEPT_MARKS, MarksWorkspace, type KeptMarks } from './MarksWorkspace';
import './academics.css';

type FormState = { kind: 'closed' } | { kind: 'new' } | { kind: 'edit'; exam: Row };

export function AcademicsSection({ lists }: RecordsSectionProps) {
  const translate = useTranslate();
  const [exams, setExams] = useState<Row[]>([]);
  const [loading, setLoading] = useState(true);
  const [listError, setListError] = useState('');
  const [view, setView] = useState<'exams' | 'analytics'>('exams');
  const [search, setSearch] = useState('');
  const [showArchived, setShowArchived] = useState(false);
  const [form, setForm] = useState<FormState>({ kind: 'closed' });
  // Back from the lock screen, the marks workspace that was open comes back with its typed marks.
  const { kept_work } = usePage();
  const [restored] = useState(() => kept_work(KEPT_MARKS) as KeptMarks | undefined);
  const [openExam, setOpenExam] = useState<Row | null>(restored?.exam ?? null);
  const mounted = useRef(true);

  const load = useCallback(async () => {
    try {
      const rows = await call<Row[]>('listExams');
      if (!mounted.current) return;
      setExams(rows);
      setListError('');
    } catch (failure) {
      if (mounted.current) setListError(failure_text(failure));
    } finally {
      if (mounted.current) setLoading(false);
    }
  }, []);

  useEffect(() => {
    mounted.current = true;
    void load();
    return () => {
      mounted.current = false;
    };
  }, [load]);

  const wanted = search.toLowerCase();
  const shown = exams.filter(
    (exam) =>
      (showArchived || exam.archived !== 1) &&
      `${String(exam.title ?? '')} ${String(exam.class_name ?? '')}`.toLowerCase().includes(wanted),
  );
  const pager = useListPager(shown, 'exams', `${search}\n${String(showArchived)}`);

  const archive = async (exam: Row) => {
    if (!window.confirm(translate('Archive this exam? Results will be retained.'))) return;
    try {
      await call('archiveExam', { id: exam.id, revision: exam.revision });
    } catch (failure) {
      setListError(failure_text(failure));
      return;
    }
    await load();
  };

  if (openExam !== null) {
    return (
      <MarksWorkspace
        exam={openExam}
        lists={lists}
        restored={restored}
        onExamChange={(exam) => {
          setOpenExam(exam);
          void load();
        }}
        onBack={() => {
          setOpenExam(null);
          void load();
        }}
      />
    );
  }

  return (
    <div className="academics-section">
      <div className="academics-head">
        <button type="button" className={view === 'exams' ? 'primary' : 'secondary'} aria-pressed={view === 'exams'} onClick={() => setView('exams')}>
          {translate('Exams & marks')}
        </button>
        <button
          type="button"
          className={view === 'analytics' ? 'primary' : 'secondary'}
          aria-pressed={view === 'analytics'}
          onClick={() => setView('analytics')}
        >
          {translate('Statistics & reports')}
        </button>
        <span className="head-spacer" />
        <button type="button" className="primary" onClick={() => setForm({ kind: 'new' })}>
          {translate('Create exam')}
        </button>
      </div>

      {view === 'analytics' ? (
        <AnalyticsView lists={lists} exams={exams} />
      ) : (
        <section className="panel exams-panel">
          <div className="exams-toolbar">
            <SearchField label="Search exams" value={search} onChange={setSearch} />
            <label className="checkbox-line">
              <input type="checkbox" checked={showArchived} onChange={(event) => setShowArchived(event.target.checked)} />
              {translate('Show archived')}
            </label>
          </div>
          {loading && <p className="loading-line" role="status">{translate('Loading…')}</p>}
          {listError !== '' && (
            <div className="notice error workspace-load-error" role="alert">
              <span>{listError}</span>
              <button type="button" className="secondary" onClick={() => void load()}>
                {translate('Retry')}
              </button>
            </div>
          )}
          {!loading && listError === '' && exams.length === 0 ? (
            <p className="empty-line">{translate('Create an exam to capture its class roster and enter results.')}</p>
          ) : (
            !loading && (
              <>
                <ScrollTable className="exams-table" focusable columns={['Exam', 'Class', 'Exam date', 'Academic year', 'Status', 'Actions']}>
                  {pager.items.map((exam) => {
                    const archived = exam.archived === 1;
                    return (
                      <tr key={String(exam.id)}>
                        <td>
                          <strong>{String(exam.title ?? '')}</strong>
                          <span className="exam-subline">
                            {String(exam.subject_name ?? '')} · {String(exam.teacher_name ?? '')}
                          </span>
                        </td>
                        <td>{String(exam.class_name ?? '')}</td>
                        <td>{String(exam.exam_date ?? '')}</td>
                        <td>{String(exam.academic_year ?? '')}</td>
                        <td>{archived ? translate('Archived') : translate(String(exam.state))}</td>
                        <td>
                          <div className="row-actions">
                            <button type="button" className="text-button" onClick={() => setOpenExam(exam)}>
                              {translate('View marks')}
                            </button>
                            {!archived && (
                              <>
                                <button type="button" className="text-button" onClick={() => setForm({ kind: 'edit', exam })}>
                                  {translate('Edit')}
                                </button>
                                <button type="button" className="text-button" onClick={() => void archive(exam)}>
                                  {translate('Archive')}
                                </button>
                              </>
                            )}
                          </div>
                        </td>
                      </tr>
                    );
                  })}
                </ScrollTable>
                {pager.bar}
              </>
            )
          )}
        </section>
      )}

      {form.kind !== 'closed' && (
        <ExamForm
          exam={form.kind === 'edit' ? form.exam : null}
          lists={lists}
          onClose={() => setForm({ kind: 'closed' })}
          onSaved={() => {
            setForm({ kind: 'closed' });
            void load();
          }}
        />
      )}
    </div>
  );
}
