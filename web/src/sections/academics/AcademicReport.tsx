// The printable academic report: the summary the statistics view holds, in one of three
// templates, printed alone on A4 through the native print dialog.
import { useLayoutEffect, useMemo, useState } from 'react';
import type { Row } from '../../page/types';
import { plainCall } from '../../bridge/call';
import { failure_text } from '../../bridge/errors';
import { useTranslate } from '../../i18n';
import { Popup } from '../../ui/dialogs';
import type { RecordLists } from '../records/RecordsWorkspace';
import { filter_description, rows_by_exam, type Filters } from './analytics';
import { AttendanceLines, ExamSummary, ScoreDistribution, SubjectTeacherTables, SubjectTrends, type AcademicSummary } from './ResultViews';
import '../../print/academic-report.css';

export const REPORT_TEMPLATES = ['Student progress', 'Class exam results', 'Subject / teacher summary'] as const;
export type ReportTemplate = (typeof REPORT_TEMPLATES)[number];

export interface AcademicReportProps {
  template: ReportTemplate;
  summary: AcademicSummary;
  filters: Filters;
  lists: RecordLists;
  exams: readonly Row[];
  onClose: () => void;
}

export function AcademicReport({ template, summary, filters, lists, exams, onClose }: AcademicReportProps) {
  const translate = useTranslate();
  const [host, setHost] = useState<HTMLDivElement | null>(null);
  const [printError, setPrintError] = useState('');
  const byExam = useMemo(() => rows_by_exam(summary.rows), [summary.rows]);

  useLayoutEffect(() => {
    const element = document.createElement('div');
    element.className = 'receipt-host';
    const style = document.createElement('style');
    style.textContent = '@media print{@page {size:A4;margin:14mm;}}';
    element.append(style);
    document.body.append(element);
    setHost(element);
    return () => {
      element.remove();
    };
  }, []);

  if (host === null) return null;

  const institute = summary.institute;
  const print = async () => {
    setPrintError('');
    try {
      await plainCall('printAcademicReport');
    } catch (failure) {
      setPrintError(failure_text(failure));
    }
  };

  return (
    <Popup title={template} className="academic-report-popup" onClose={onClose} container={host}>
      <article className="receipt-sheet academic-report">
        {printError !== '' && (
          <p className="notice error no-print" role="alert">
            {printError}
          </p>
        )}
        <div className="receipt-actions">
          <button type="button" className="primary" onClick={() => void print()}>
            {translate('Print / PDF')}
          </button>
        </div>
        <h1>{String(institute.instituteName ?? '')}</h1>
        <p>{String(institute.address ?? '')}</p>
        <h2>{translate(template)}</h2>
        <p>{summary.generated_at}</p>
        <p className="report-filters">{filter_description(filters, lists, exams, translate)}</p>
        <p>
          {translate(
            'Arithmetic mean of scored percentages. Absent, exempt and missing results are excluded. Different exams are not equivalent assessments.',
          )}
        </p>
        {(filters.studentId ?? '') !== '' && <SubjectTrends rows={summary.rows} />}
        {template === 'Subject / teacher summary' && <SubjectTeacherTables summary={summary} />}
        <ScoreDistribution metrics={summary.metrics} />
        <div className="exam-summaries">
          {summary.groups.map((group) => (
            <ExamSummary key={String(group.exam.exam_id)} group={group} byExam={byExam} paged={false} />
          ))}
        </div>
        {template === 'Student progress' && <AttendanceLines attendance={summary.attendance} />}
      </article>
    </Popup>
  );
}
