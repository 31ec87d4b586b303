// The statistics view: filters, the figures of the published results, a student's trends and
// attendance, and the report actions. Shown in the academics section and in a student's
// Progress tab.
import { useEffect, useMemo, useState } from 'react';
import type { Row } from '../../page/types';
import { call, plainCall, while_current } from '../../bridge/call';
import { failure_text } from '../../bridge/errors';
import { today_in_zone, useFormat } from '../../format';
import { useTranslate } from '../../i18n';
import { ErrorLine, TranslatedOptions } from '../../ui/forms';
import { DatePicker } from '../../ui/pickers';
import type { RecordLists } from '../records/RecordsWorkspace';
import { AcademicReport, REPORT_TEMPLATES, type ReportTemplate } from './AcademicReport';
import { can_print, subject_choices, teacher_choices, two_decimals, year_choices, type Choice, type Filters } from './analytics';
import {
  AttendanceLines,
  PagedExamSummaries,
  ScoreDistribution,
  SubjectTeacherTables,
  SubjectTrends,
  type AcademicSummary,
} from './ResultViews';
import './academics.css';

export interface AnalyticsViewProps {
  lists: RecordLists;
  exams: readonly Row[];
  /** The student the view is fixed to (the Progress tab); the student search is then hidden. */
  fixedStudentId?: string;
}

function FilterSelect({
  label,
  value,
  choices,
  onChange,
  translateChoices = false,
}: {
  label: string;
  value: string;
  choices: readonly Choice[];
  onChange: (value: string) => void;
  translateChoices?: boolean;
}) {
  const translate = useTranslate();
  const shown = translate(label);
  return (
    <label className="field">
      <span className="field-caption">{shown}</span>
      <select aria-label={shown} value={value} onChange={(event) => onChange(event.target.value)}>
        <option value="">{translate('All')}</option>
        {choices.map((choice) => (
          <option key={choice.value} value={choice.value}>
            {translateChoices ? translate(choice.label) : choice.label}
          </option>
        ))}
      </select>
    </label>
  );
}

function StudentSearch({
  lists,
  studentId,
  onChoose,
}: {
  lists: RecordLists;
  studentId: string;
  onChoose: (id: string) => void;
}) {
  const translate = useTranslate();
  const [query, setQuery] = useState('');
  const chosen = useMemo(() => lists.students.find((student) => student.id === studentId), [lists.students, studentId]);
  const wanted = query.trim().toLowerCase();
  const searching = wanted !== '';
  // The names are lower-cased once per list, on the first keystroke: doing it when the view opens
  // would hold back the view's own first call by the time a whole institute's names take. The
  // plain lower case: the page's languages case no letters differently, and the locale-aware form
  // costs several times as much in the real window. A keystroke stops at the tenth match.
  const names = useMemo(
    () => (searching ? lists.students.map((student) => String(student.name ?? '').toLowerCase()) : []),
    [lists.students, searching],
  );
  const matches = useMemo(() => {
    const found: Row[] = [];
    if (wanted === '') return found;
    for (let index = 0; index < names.length && found.length < 10; index += 1) {
      if (names[index].includes(wanted)) found.push(lists.students[index]);
    }
    return found;
  }, [names, wanted, lists.students]);
  return (
    <details className="progress-search">
      <summary>{chosen !== undefined ? String(chosen.name ?? '') : translate('Search students')}</summary>
      <div className="progress-search-body">
        <input
          type="search"
          aria-label={translate('Search students')}
          placeholder={translate('Search students')}
          value={query}
          onChange={(event) => setQuery(event.target.value)}
        />
        {wanted !== '' && matches.length === 0 && <p className="empty-line">{translate('No records available.')}</p>}
        {matches.length > 0 && (
          <ul className="progress-search-results">
            {matches.map((student) => (
              <li key={String(student.id)}>
                <button
                  type="button"
                  className="secondary"
                  onClick={() => {
                    onChoose(String(student.id));
                    setQuery('');
                  }}
                >
                  {String(student.name ?? '')}
                </button>
              </li>
            ))}
          </ul>
        )}
        {studentId !== '' && (
          <button type="button" className="text-button" onClick={() => onChoose('')}>
            {translate('All students')}
          </button>
        )}
      </div>
    </details>
  );
}

export function AnalyticsView({ lists, exams, fixedStudentId }: AnalyticsViewProps) {
  const translate = useTranslate();
  const format = useFormat();
  const currentYear = useMemo(() => today_in_zone(format.context.timeZone).slice(0, 4), [format.context.timeZone]);
  const [filters, setFilters] = useState<Filters>((): Filters =>
    fixedStudentId === undefined ? { academicYear: currentYear } : { academicYear: currentYear, studentId: fixedStudentId },
  );
  const [summary, setSummary] = useState<AcademicSummary | null>(null);
  const [error, setError] = useState('');
  const [loading, setLoading] = useState(false);
  const [template, setTemplate] = useState<ReportTemplate>('Subject / teacher summary');
  const [reportOpen, setReportOpen] = useState(false);

  // A later filter change or leaving the view makes an answer stale.
  useEffect(() => {
    setLoading(true);
    setSummary(null);
    return while_current(
      call<AcademicSummary>('academicSummary', filters),
      (answer) => {
        setSummary(answer);
        setError('');
        setLoading(false);
      },
      (failure) => {
        setError(failure_text(failure));
        setLoading(false);
      },
    );
  }, [filters]);

  const set = (member: string, value: string) => setFilters((previous) => ({ ...previous, [member]: value }));

  const years = useMemo(() => year_choices(currentYear, exams), [currentYear, exams]);
  const subjects = useMemo(() => subject_choices(lists, exams), [lists, exams]);
  const classes = useMemo(() => lists.classes.map((item) => ({ value: String(item.id), label: String(item.name ?? '') })), [lists]);
  const teachers = useMemo(() => teacher_choices(exams), [exams]);
  const examChoices = useMemo(() => exams.map((exam) => ({ value: String(exam.id), label: String(exam.title ?? '') })), [exams]);
  const statuses: Choice[] = ['scored', 'absent', 'exempt', 'not_entered'].map((status) => ({ value: status, label: status }));

  const rowCount = summary?.rows.length ?? 0;
  const studentId = filters.studentId ?? '';

  const exportCsv = async () => {
    try {
      await plainCall<string | null>('exportAcademicCsv', filters);
    } catch (failure) {
      setError(failure_text(failure));
    }
  };

  return (
    <div className="analytics-workspace">
      <div className="academic-filterbar">
        <FilterSelect label="Academic year" value={filters.academicYear ?? ''} choices={years} onChange={(v) => set('academicYear', v)} />
        <FilterSelect label="Subject" value={filters.subjectId ?? ''} choices={subjects} onChange={(v) => set('subjectId', v)} />
        <FilterSelect label="Class" value={filters.classId ?? ''} choices={classes} onChange={(v) => set('classId', v)} />
        <FilterSelect label="Teacher" value={filters.teacherId ?? ''} choices={teachers} onChange={(v) => set('teacherId', v)} />
      </div>
      <details className="more-filters">
        <summary>{translate('More filters')}</summary>
        <div className="academic-filterbar">
          <FilterSelect label="Exam" value={filters.examId ?? ''} choices={examChoices} onChange={(v) => set('examId', v)} />
          <FilterSelect
            label="Result status"
            value={filters.status ?? ''}
            choices={statuses}
            onChange={(v) => set('status', v)}
            translateChoices
          />
          <DatePicker label="From" value={filters.from ?? ''} onChange={(v) => set('from', v)} />
          <DatePicker label="To" value={filters.to ?? ''} onChange={(v) => set('to', v)} />
        </div>
      </details>
      {fixedStudentId === undefined && (
        <StudentSearch lists={lists} studentId={studentId} onChoose={(id) => set('studentId', id)} />
      )}

      <ErrorLine message={error} />
      {loading && (
        <p className="loading-line" role="status">
          {translate('Loading…')}
        </p>
      )}

      {summary !== null && (
        <>
          <div className="stats">
            <div className="stat-tile">
              <span>{translate('Mean')}</span>
              <strong>{summary.metrics.mean === null ? '—' : `${two_decimals(summary.metrics.mean)}%`}</strong>
            </div>
            <div className="stat-tile">
              <span>{translate('Median')}</span>
              <strong>{summary.metrics.median === null ? '—' : `${two_decimals(summary.metrics.median)}%`}</strong>
            </div>
            <div className="stat-tile">
              <span>{translate('scored')}</span>
              <strong>{summary.metrics.scored}</strong>
            </div>
            <div className="stat-tile">
              <span>{translate('absent')}</span>
              <strong>{summary.metrics.absent}</strong>
            </div>
            <div className="stat-tile">
              <span>{translate('exempt')}</span>
              <strong>{summary.metrics.exempt}</strong>
            </div>
          </div>

          {summary.pending.length > 0 && (
            <details className="pending-entries">
              <summary>
                {translate('Missing marks in draft exams')} ({summary.pending.length})
              </summary>
              <ul>
                {summary.pending.map((entry, index) => (
                  <li key={`${String(entry.exam_id)}-${String(entry.student_id)}-${index}`}>
                    {String(entry.student_name ?? '')} · {String(entry.title ?? '')} · {String(entry.class_name ?? '')}
                  </li>
                ))}
              </ul>
            </details>
          )}

          <section className="panel results-panel">
            <div className="results-head">
              <div>
                <h2>{translate('Published results')}</h2>
                <p className="muted">
                  {translate(
                    'Arithmetic mean of scored percentages. Absent, exempt and missing results are excluded. Different exams are not equivalent assessments.',
                  )}
                </p>
              </div>
              <div className="report-actions">
                <select
                  aria-label={translate('Report template')}
                  value={template}
                  onChange={(event) => setTemplate(event.target.value as ReportTemplate)}
                >
                  <TranslatedOptions values={REPORT_TEMPLATES} />
                </select>
                <button
                  type="button"
                  className="secondary"
                  disabled={!can_print(template, filters, rowCount)}
                  onClick={() => setReportOpen(true)}
                >
                  {translate('Print / PDF')}
                </button>
                <button type="button" className="secondary" disabled={rowCount === 0} onClick={() => void exportCsv()}>
                  {translate('Export CSV')}
                </button>
              </div>
            </div>
            {rowCount > 0 ? (
              <>
                <ScoreDistribution metrics={summary.metrics} />
                {studentId !== '' && <SubjectTrends rows={summary.rows} />}
                <SubjectTeacherTables summary={summary} />
                <PagedExamSummaries summary={summary} />
              </>
            ) : (
              <p className="empty-line">{translate('No published results match these filters.')}</p>
            )}
          </section>

          {studentId !== '' && <AttendanceLines attendance={summary.attendance} />}

          {reportOpen && (
            <AcademicReport
              template={template}
              summary={summary}
              filters={filters}
              lists={lists}
              exams={exams}
              onClose={() => setReportOpen(false)}
            />
          )}
        </>
      )}
    </div>
  );
}
