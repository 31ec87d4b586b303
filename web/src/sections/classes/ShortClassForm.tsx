// The short class form of the quick create: what a class needs to exist, without its fee.
import { useCallback, useEffect, useState } from 'react';
import type { InstituteSettings, Row } from '../../page/types';
import { call } from '../../bridge/call';
import { failure_text } from '../../bridge/errors';
import { institute_zone } from '../../format';
import { useTranslate } from '../../i18n';
import { ErrorLine, FormShell, LabelledField, type FormRecord } from '../../ui/forms';
import { QuickCreate, type QuickCreateSubmit } from '../records/QuickCreate';
import { SelectField, TextAreaField } from '../subjects/fields';
import { named_options, teacher_options } from './ClassEditor';
import type { ClassType } from './classForm';
import { TimetableEditor } from './TimetableEditor';
import { with_hall, type TimetableRow } from './timetable';
// The form also opens from other sections (the student form), so it brings its own look.
import './classes.css';

interface Loaded {
  subjects: Row[];
  teachers: Row[];
  halls: Row[];
  zone: string;
}

export function ShortClassForm({ submit }: { submit: QuickCreateSubmit }) {
  const translate = useTranslate();
  const [loaded, setLoaded] = useState<Loaded>({ subjects: [], teachers: [], halls: [], zone: '' });
  const [error, setError] = useState('');
  const [subjectId, setSubjectId] = useState('');
  const [instructorId, setInstructorId] = useState('');
  const [classType, setClassType] = useState<ClassType>('physical');
  const [rows, setRows] = useState<TimetableRow[]>([]);
  const online = classType === 'online';

  const load = useCallback(async () => {
    try {
      const [subjects, teachers, halls, settings] = await Promise.all([
        call<Row[]>('listSubjects'),
        call<Row[]>('listTeachers'),
        call<Row[]>('listHalls'),
        call<InstituteSettings>('getSettings'),
      ]);
      setLoaded({ subjects, teachers, halls, zone: institute_zone(settings) });
      setError('');
    } catch (failure) {
      setError(failure_text(failure));
    }
  }, []);

  useEffect(() => {
    void load();
  }, [load]);

  const save = (values: FormRecord) =>
    submit('addClass', {
      name: values.name ?? '',
      description: values.description ?? '',
      subjectId,
      instructorId,
      timeZone: loaded.zone,
      classType,
      meetingUrl: online ? (values.meetingUrl ?? '') : '',
      schedules: rows.map((row) => ({ ...row, hallId: online ? null : row.hallId })),
    });

  return (
    <>
      <ErrorLine message={error} />
      <FormShell className="form short-class-form" onSave={save}>
        <LabelledField label="Class name" name="name" required maxLength={120} />
        <SelectField
          label="Subject"
          required
          value={subjectId}
          onChange={(id) => {
            setSubjectId(id);
            setInstructorId('');
          }}
          options={named_options(loaded.subjects, translate('Choose a subject'))}
        />
        <QuickCreate
          kind="subject"
          onCreated={async (id) => {
            await load();
            setSubjectId(id);
            setInstructorId('');
          }}
        />
        <SelectField
          label="Instructor"
          required
          value={instructorId}
          onChange={setInstructorId}
          options={teacher_options(loaded.teachers, subjectId, translate('Choose an instructor'))}
        />
        {subjectId !== '' && (
          <QuickCreate
            kind="teacher"
            subjectId={subjectId}
            onCreated={async (id) => {
              await load();
              setInstructorId(id);
            }}
          />
        )}
        <SelectField
          label="Class type"
          value={classType}
          onChange={(value) => {
            const type: ClassType = value === 'online' ? 'online' : 'physical';
            setClassType(type);
            if (type === 'online') setRows((current) => with_hall(current, null));
          }}
          options={[
            { value: 'physical', label: translate('Physical') },
            { value: 'online', label: translate('Online') },
          ]}
        />
        {online && <LabelledField label="Meeting link" name="meetingUrl" maxLength={2000} />}
        <TimetableEditor rows={rows} onChange={setRows} halls={online ? null : loaded.halls} defaultHall={null} />
        {!online && (
          <QuickCreate
            kind="hall"
            onCreated={async (id) => {
              await load();
              setRows((current) => with_hall(current, id));
            }}
          />
        )}
        <TextAreaField label="Description" name="description" maxLength={2000} />
        <div className="form-actions">
          <button type="submit" className="primary" disabled={rows.length === 0 || loaded.zone === ''}>
            {translate('Save class')}
          </button>
        </div>
      </FormShell>
    </>
  );
}
