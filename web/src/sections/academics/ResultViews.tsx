// The pieces of the results analysis that the statistics view and the printed report share.
import { useMemo } from 'react';
import type { Row } from '../../page/types';
import { useTranslate } from '../../i18n';
import { ScrollTable } from '../../ui/tables';
import { useListPager } from '../records/directory';
import { band_label, rows_by_exam, subject_trends, two_decimals, units_text } from './analytics';

const NO_ROWS: readonly Row[] = [];

export interface Metrics {
  absent: number;
  distribution: number[];
  exams: number;
  exempt: number;
  mean: number | null;
  median: number | null;
  missing: number;
  scored: number;
  students: number;
}

export interface GroupEntry {
  id: string;
  name: string;
  metrics: Metrics;
}

export interface ExamGroup {
  exam: Row;
  metrics: Metrics;
}

export interface AcademicSummary {
  attendance: Row[];
  filters: unknown;
  generated_at: string;
  groups: ExamGroup[];
  institute: Record<string, unknown>;
  metrics: Metrics;
  pending: Row[];
  rows: Row[];
  subjects: GroupEntry[];
  teachers: GroupEntry[];
}

export function ScoreDistribution({ metrics }: { metrics: Metrics }) {
  const translate = useTranslate();
  const largest = Math.max(1, ...metrics.distribution);
  return (
    <div className="score-distribution" role="group" aria-label={translate('Score distribution')}>
      {metrics.distribution.map((count, band) => (
        <div className="score-band" key={band}>
          <span className="score-band-label">{band_label(band)}</span>
          <meter min={0} max={largest} value={count} aria-label={band_label(band)} />
          <strong>{count}</strong>
        </div>
      ))}
    </div>
  );
}

export function SubjectTrends({ rows }: { rows: readonly Row[] }) {
  const translate = useTranslate();
  const trends = subject_trends(rows);
  return (
    <div className="subject-trends">
      {trends.map((trend) => {
        const name = `${trend.subjectName}: ${trend.points
          .map((point) => `${String(point.row.title)} ${two_decimals(point.row.percentage)}%`)
          .join(', ')}`;
        const first = trend.points[0];
        const last = trend.points[trend.points.length - 1];
        return (
          <figure key={trend.subjectId} className="trend-chart">
            <figcaption>
              {trend.subjectName} · {translate('Percentage trend')}
            </figcaption>
            <svg viewBox="0 0 400 140" role="img" aria-label={name}>
              <path d="M20 10V110H380" fill="none" stroke="currentColor" opacity=".25" />
              <polyline
                points={trend.points.map((point) => `${point.x},${point.y}`).join(' ')}
                fill="none"
                stroke="currentColor"
                strokeWidth={2}
              />
              {trend.points.map((point, index) => (
                <circle key={index} cx={point.x} cy={point.y} r={4} fill="currentColor">
                  <title>{`${String(point.row.exam_date)} · ${String(point.row.title)} · ${two_decimals(point.row.percentage)}%`}</title>
                </circle>
              ))}
              <text x={20} y={132} fontSize={10} fill="currentColor">
                {String(first.row.exam_date)}
              </text>
              <text x={380} y={132} fontSize={10} textAnchor="end" fill="currentColor">
                {String(last.row.exam_date)}
              </text>
            </svg>
          </figure>
        );
      })}
    </div>
  );
}

function GroupTable({ label, entries }: { label: string; entries: readonly GroupEntry[] }) {
  const translate = useTranslate();
  return (
    <section className="group-table">
      <h3>{translate(label)}</h3>
      <ScrollTable focusable columns={[label, 'Exams', 'Students', 'Mean', 'Median']}>
        {entries.map((entry) => (
          <tr key={entry.id}>
            <td>{entry.name}</td>
            <td>{entry.metrics.exams}</td>
            <td>{entry.metrics.students}</td>
            <td>{two_decimals(entry.metrics.mean)}%</td>
            <td>{two_decimals(entry.metrics.median)}%</td>
          </tr>
        ))}
      </ScrollTable>
    </section>
  );
}

export function SubjectTeacherTables({ summary }: { summary: AcademicSummary }) {
  return (
    <div className="group-tables">
      <GroupTable label="Subject" entries={summary.subjects} />
      <GroupTable label="Teacher" entries={summary.teachers} />
    </div>
  );
}

function ResultRows({ rows }: { rows: readonly Row[] }) {
  const translate = useTranslate();
  return (
    <ScrollTable focusable columns={['Student', 'Result status', 'Marks', 'Percentage']}>
      {rows.map((row) => (
        <tr key={String(row.student_id)}>
          <td>{String(row.student_name ?? '')}</td>
          <td>{translate(String(row.status))}</td>
          <td>
            {row.mark_units === null || row.mark_units === undefined
              ? '—'
              : `${units_text(row.mark_units as number)} / ${units_text(row.max_mark_units as number)}`}
          </td>
          <td>{row.percentage === null || row.percentage === undefined ? '—' : `${two_decimals(row.percentage)}%`}</td>
        </tr>
      ))}
    </ScrollTable>
  );
}

function PagedResultRows({ rows, examId }: { rows: readonly Row[]; examId: string }) {
  const pager = useListPager(rows, 'exam-results', examId);
  return (
    <>
      <ResultRows rows={pager.items} />
      {pager.bar}
    </>
  );
}

export function figures_line(metrics: Metrics, translate: (key: string) => string): string {
  return [
    `${translate('Mean')}: ${two_decimals(metrics.mean)}%`,
    `${translate('Median')}: ${two_decimals(metrics.median)}%`,
    `${translate('Students')}: ${metrics.students}`,
    `${translate('scored')}: ${metrics.scored}`,
    `${translate('absent')}: ${metrics.absent}`,
    `${translate('exempt')}: ${metrics.exempt}`,
  ].join(' · ');
}

/** One exam's heading, figures and results; BY_EXAM holds the summary's rows by exam (rows_by_exam). */
export function ExamSummary({ group, byExam, paged }: { group: ExamGroup; byExam: ReadonlyMap<unknown, readonly Row[]>; paged: boolean }) {
  const translate = useTranslate();
  const exam = group.exam;
  const examId = String(exam.exam_id);
  const own = byExam.get(examId) ?? NO_ROWS;
  return (
    <article className="exam-summary">
      <div className="table-heading">
        <h3>{String(exam.title ?? '')}</h3>
      </div>
      <p className="exam-summary-line">
        {[exam.class_name, exam.subject_name, exam.teacher_name, exam.exam_date].map((part) => String(part ?? '')).join(' · ')}
      </p>
      <p className="exam-summary-figures">{figures_line(group.metrics, translate)}</p>
      {paged ? <PagedResultRows rows={own} examId={examId} /> : <ResultRows rows={own} />}
    </article>
  );
}

export function PagedExamSummaries({ summary }: { summary: AcademicSummary }) {
  const ids = useMemo(() => summary.groups.map((group) => String(group.exam.exam_id)).join('\n'), [summary.groups]);
  const pager = useListPager(summary.groups, 'result-exams', ids);
  // Once per summary, not per redraw or per exam: the rows hold every result of the filters.
  const byExam = useMemo(() => rows_by_exam(summary.rows), [summary.rows]);
  return (
    <div className="exam-summaries">
      {pager.items.map((group) => (
        <ExamSummary key={String(group.exam.exam_id)} group={group} byExam={byExam} paged />
      ))}
      {pager.bar}
    </div>
  );
}

export function AttendanceLines({ attendance }: { attendance: readonly Row[] }) {
  const translate = useTranslate();
  return (
    <section className="progress-attendance">
      <h3>{translate('Attendance')}</h3>
      <ul>
        {attendance.map((entry, index) => (
          <li key={String(entry.id ?? index)}>
            {String(entry.session_date ?? '')} · {String(entry.class_name ?? '')}
          </li>
        ))}
      </ul>
    </section>
  );
}
