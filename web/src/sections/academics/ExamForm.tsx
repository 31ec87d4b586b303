// The exam form: a new exam or the details of one, with the class and maximum fixed once marks
// exist or the exam is published.
import { useState, type FormEvent } from 'react';
import type { Row } from '../../page/types';
import { call } from '../../bridge/call';
import { failure_text } from '../../bridge/errors';
import { today_in_zone, useFormat } from '../../format';
import { useTranslate } from '../../i18n';
import { Popup } from '../../ui/dialogs';
import { ErrorLine, RecordOptions } from '../../ui/forms';
import { DatePicker, OptionalMark } from '../../ui/pickers';
import type { RecordLists } from '../records/RecordsWorkspace';
import { MARK_PATTERN, to_mark_units, units_text } from './analytics';

export interface ExamFormProps {
  /** The exam being edited; none for a new one. */
  exam: Row | null;
  lists: RecordLists;
  onClose: () => void;
  onSaved: () => void;
}

export function ExamForm({ exam, lists, onClose, onSaved }: ExamFormProps) {
  const translate = useTranslate();
  const format = useFormat();
  const locked = exam !== null && (exam.structure_locked === 1 || exam.state === 'published');
  const published = exam !== null && exam.state === 'published';
  const [initialDate] = useState(() => (exam !== null ? String(exam.exam_date ?? '') : today_in_zone(format.context.timeZone)));
  const [title, setTitle] = useState(exam !== null ? String(exam.title ?? '') : '');
  const [classId, setClassId] = useState(exam !== null ? String(exam.class_id ?? '') : '');
  const [examDate, setExamDate] = useState(initialDate);
  const [academicYear, setAcademicYear] = useState(exam !== null ? String(exam.academic_year ?? '') : initialDate.slice(0, 4));
  const [maximum, setMaximum] = useState(exam !== null ? units_text(exam.max_mark_units as number) : '100');
  const [description, setDescription] = useState(exam !== null ? String(exam.description ?? '') : '');
  const [reason, setReason] = useState('');
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState('');

  const classes = [...lists.classes].sort((a, b) => String(a.name ?? '').localeCompare(String(b.name ?? '')));

  const submit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    event.stopPropagation();
    if (saving) return;
    const maxText = locked && exam !== null ? units_text(exam.max_mark_units as number) : maximum.trim();
    if (!MARK_PATTERN.test(maxText)) {
      setError(`Error: ${translate('Use up to two decimal places.')}`);
      return;
    }
    setError('');
    setSaving(true);
    try {
      await call('saveExam', {
        ...(exam !== null ? { id: exam.id, revision: exam.revision } : {}),
        title,
        classId: locked && exam !== null ? exam.class_id : classId,
        examDate,
        academicYear,
        maxMarkUnits: to_mark_units(maxText),
        description,
        reason: published ? reason : '',
      });
      onSaved();
    } catch (failure) {
      setError(failure_text(failure));
    } finally {
      setSaving(false);
    }
  };

  return (
    <Popup
      title={exam === null ? 'Create exam' : 'Edit exam'}
      className="exam-form-dialog"
      onClose={() => {
        if (!saving) onClose();
      }}
    >
      <form onSubmit={(event) => void submit(event)}>
        <fieldset disabled={saving}>
          <ErrorLine message={error} />
          <label className="field">
            <span className="field-caption">{translate('Exam title')}</span>
            <input value={title} required maxLength={240} onChange={(event) => setTitle(event.target.value)} />
          </label>
          <label className="field">
            <span className="field-caption">{translate('Class')}</span>
            <select value={classId} required disabled={locked} onChange={(event) => setClassId(event.target.value)}>
              <option value="">{translate('Choose a class')}</option>
              <RecordOptions records={classes} />
            </select>
          </label>
          <DatePicker label="Exam date" value={examDate} onChange={setExamDate} />
          <label className="field">
            <span className="field-caption">{translate('Academic year')}</span>
            <input value={academicYear} required maxLength={40} onChange={(event) => setAcademicYear(event.target.value)} />
          </label>
          <label className="field">
            <span className="field-caption">{translate('Maximum marks')}</span>
            <input
              type="number"
              min={0.01}
              max={1000000}
              step={0.01}
              required
              disabled={locked}
              value={locked && exam !== null ? units_text(exam.max_mark_units as number) : maximum}
              onChange={(event) => setMaximum(event.target.value)}
            />
          </label>
          <label className="field">
            <span className="field-caption">
              {translate('Description')}
              <OptionalMark />
            </span>
            <textarea value={description} maxLength={2000} onChange={(event) => setDescription(event.target.value)} />
          </label>
          {published && (
            <label className="field">
              <span className="field-caption">{translate('Reason')}</span>
              <textarea value={reason} required maxLength={240} onChange={(event) => setReason(event.target.value)} />
            </label>
          )}
          <div className="form-actions">
            <button type="submit" className="primary" disabled={saving}>
              {translate('Save exam')}
            </button>
          </div>
        </fieldset>
      </form>
    </Popup>
  );
}
