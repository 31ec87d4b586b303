// The class editor: details, schedule with the weekly timetable, and fee and notes.
import { useState } from 'react';
import type { Row } from '../../page/types';
import { call } from '../../bridge/call';
import { useLanguage, useTranslate } from '../../i18n';
import { EditorSection, RecordDialog } from '../../ui/dialogs';
import { CurrencyOptions, ErrorLine, LabelledField, type FormRecord } from '../../ui/forms';
import { QuickCreate } from '../records/QuickCreate';
import { useRecords } from '../records/RecordsWorkspace';
import { TabbedRecordForm } from '../records/TabbedRecordForm';
import { SelectField, TextAreaField } from '../subjects/fields';
import {
  class_input,
  class_zone,
  missing_optional,
  starting_currency,
  starting_fee,
  type ClassType,
} from './classForm';
import { hall_options, type HallList } from './halls';
import { TimetableEditor } from './TimetableEditor';
import { rows_from_schedules, rows_valid, with_hall, type TimetableRow } from './timetable';

export const GENERIC_SAVE_FAILURE = 'Unable to save. Check the entered details and try again.';

export function teacher_options(teachers: readonly Row[], subjectId: string, placeholder: string) {
  return [
    { value: '', label: placeholder },
    ...teachers
      .filter(
        (teacher) =>
          (teacher.active === 1 || teacher.active === true) &&
          subjectId !== '' &&
          Array.isArray(teacher.subject_ids) &&
          teacher.subject_ids.includes(subjectId),
      )
      .map((teacher) => ({ value: String(teacher.id), label: String(teacher.name ?? '') })),
  ];
}

export function named_options(rows: readonly Row[], placeholder: string) {
  return [{ value: '', label: placeholder }, ...rows.map((row) => ({ value: String(row.id), label: String(row.name ?? '') }))];
}

export interface ClassEditorProps {
  /** The class being edited; a new class when null. */
  edited: Row | null;
  halls: HallList;
  failed: boolean;
  setFailed: (failed: boolean) => void;
  onClose: () => void;
}

export function ClassEditor({ edited, halls, failed, setFailed, onClose }: ClassEditorProps) {
  const translate = useTranslate();
  const language = useLanguage();
  const { lists, save, settings } = useRecords();
  const [subjectId, setSubjectId] = useState(String(edited?.subject_id ?? ''));
  const [instructorId, setInstructorId] = useState(String(edited?.instructor_id ?? ''));
  const [classType, setClassType] = useState<ClassType>(edited?.class_type === 'online' ? 'online' : 'physical');
  const [defaultHall, setDefaultHall] = useState<string | null>(null);
  const [rows, setRows] = useState<TimetableRow[]>(() => rows_from_schedules(edited?.schedules));
  const title = edited === null ? 'Add class' : 'Edit class';
  const online = classType === 'online';

  const chooseSubject = (id: string) => {
    setSubjectId(id);
    setInstructorId('');
  };

  const chooseType = (type: ClassType) => {
    setClassType(type);
    if (type === 'online') setRows((current) => with_hall(current, null));
  };

  const chooseDefaultHall = (id: string | null) => {
    setDefaultHall(id);
    setRows((current) => with_hall(current, id));
  };

  const onSave = async (values: FormRecord) => {
    if (!rows_valid(rows)) return false;
    const input = class_input(values, { classType, rows }, class_zone(edited, settings));
    if (input === undefined) {
      setFailed(true);
      return false;
    }
    const saved = await save(() =>
      edited === null ? call('addClass', input) : call('updateClass', { ...input, id: edited.id }),
    );
    setFailed(!saved);
    if (saved) onClose();
    return saved;
  };

  const hasFee = edited !== null && typeof edited.fee_minor === 'number';
  const needsSetup = edited !== null && edited.needs_setup === true;

  const details = (
    <>
      <LabelledField label="Class name" name="name" required maxLength={120} value={String(edited?.name ?? '')} />
      <SelectField
        label="Subject"
        name="subjectId"
        required
        value={subjectId}
        onChange={chooseSubject}
        options={named_options(lists.subjects, translate('Choose a subject'))}
      />
      <QuickCreate
        kind="subject"
        onCreated={async (id) => {
          await save(async () => undefined);
          chooseSubject(id);
        }}
      />
      <SelectField
        label="Instructor"
        name="instructorId"
        required
        value={instructorId}
        onChange={setInstructorId}
        options={teacher_options(lists.teachers, subjectId, translate('Choose an instructor'))}
      />
      {subjectId !== '' && (
        <QuickCreate
          kind="teacher"
          subjectId={subjectId}
          onCreated={async (id) => {
            await save(async () => undefined);
            setInstructorId(id);
          }}
        />
      )}
      {needsSetup && (
        <p className="setup-hint">
          {translate('Complete setup for this existing class.')} {String(edited?.schedule ?? '')}
        </p>
      )}
    </>
  );

  const schedule = (
    <>
      <SelectField
        label="Class type"
        value={classType}
        onChange={(value) => chooseType(value === 'online' ? 'online' : 'physical')}
        options={[
          { value: 'physical', label: translate('Physical') },
          { value: 'online', label: translate('Online') },
        ]}
      />
      {online ? (
        <LabelledField
          label="Meeting link"
          name="meetingUrl"
          maxLength={2000}
          value={String(edited?.meeting_url ?? '')}
        />
      ) : (
        <>
          <SelectField
            label="Default hall"
            optional
            value={defaultHall ?? ''}
            onChange={(value) => chooseDefaultHall(value === '' ? null : value)}
            options={hall_options(
              halls.halls.filter((hall) => hall.active === 1 || hall.active === true),
              null,
              translate('Unassigned'),
            )}
          />
          <QuickCreate
            kind="hall"
            onCreated={async (id) => {
              await halls.reload();
              chooseDefaultHall(id);
            }}
          />
        </>
      )}
      <ErrorLine message={halls.error} />
      <TimetableEditor rows={rows} onChange={setRows} halls={online ? null : halls.halls} defaultHall={defaultHall} />
    </>
  );

  const fees = (
    <>
      {hasFee && <p className="class-fee-note">{translate('Changes to an established class fee take effect next month.')}</p>}
      <div className="fee-fields">
        <LabelledField
          label="Monthly fee"
          name="feeAmount"
          inputMode="decimal"
          placeholder={translate('Not configured')}
          value={starting_fee(edited)}
        />
        <label className="field">
          <span className="field-caption">{translate('Currency')}</span>
          <select name="feeCurrency" defaultValue={starting_currency(edited, settings, language)} aria-label={translate('Currency')}>
            <CurrencyOptions />
          </select>
        </label>
      </div>
      <TextAreaField label="Description" name="description" maxLength={2000} value={String(edited?.description ?? '')} />
    </>
  );

  return (
    <RecordDialog title={title} className="class-editor-dialog" onClose={onClose}>
      {failed && <ErrorLine message={translate(GENERIC_SAVE_FAILURE)} />}
      <EditorSection title={title} onClose={onClose} inPopup>
        <TabbedRecordForm
          id="class-form"
          sections={[
            { title: 'Details', content: details },
            { title: 'Schedule', content: schedule },
            { title: 'Fees & notes', content: fees },
          ]}
          saveText={edited === null ? 'Add class' : 'Save class'}
          onSave={onSave}
          missingOptional={(values) => missing_optional(values, { classType, rows })}
          extraCheck={() =>
            rows_valid(rows) ? null : { section: 1, message: 'Select at least one day with an end time after its start time.' }
          }
        />
      </EditorSection>
    </RecordDialog>
  );
}
