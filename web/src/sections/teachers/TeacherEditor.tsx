import { useState } from 'react';
import { call } from '../../bridge/call';
import type { Row } from '../../page/types';
import { text_of as text } from '../../data/rows';
import { useTranslate } from '../../i18n';
import { EditorSection, RecordDialog } from '../../ui/dialogs';
import { ChoiceGroup, FormShell, LabelledField, type FormRecord } from '../../ui/forms';
import { PhoneField } from '../../ui/PhoneField';
import { PhotoPicker } from '../../uploads/PhotoPicker';
import type { PhotoValue } from '../../uploads/upload';
import { QuickCreate } from '../records/QuickCreate';
import type { RecordLists, WorkspaceSave } from '../records/RecordsWorkspace';
import { TabbedRecordForm } from '../records/TabbedRecordForm';
import { QualificationsEditor } from './QualificationsEditor';
import {
  assignable_classes,
  assigned_classes,
  qualifications_of,
  subject_ids_of,
  teacher_missing_optional,
  teacher_save_input,
  type QualificationInput,
} from './teacherLogic';

export interface TeacherEditorProps {
  teacher: Row | null;
  lists: RecordLists;
  save: WorkspaceSave;
  onClose: () => void;
}

/** The add/edit dialog of one teacher, with the class assignment of a stored active teacher. */
export function TeacherEditor({ teacher, lists, save, onClose }: TeacherEditorProps) {
  const [photo, setPhoto] = useState<PhotoValue>(undefined);
  const [qualifications, setQualifications] = useState<QualificationInput[]>(() => qualifications_of(teacher));
  const [subjectIds, setSubjectIds] = useState<string[]>(() => subject_ids_of(teacher));
  const teacherId = teacher === null ? null : text(teacher.id);
  const title = teacher === null ? 'Add teacher' : 'Edit teacher';
  const storedPhoto = teacher === null ? null : text(teacher.photo_id);
  const value = (key: string) => (teacher === null ? '' : text(teacher[key]));

  const onSave = async (values: FormRecord) => {
    const input = teacher_save_input(values, photo, qualifications, subjectIds, teacherId ?? undefined);
    const saved = await save(() => call(teacherId === null ? 'addTeacher' : 'updateTeacher', input));
    if (saved) onClose();
    return saved;
  };

  const sections = [
    {
      title: 'Profile',
      content: (
        <>
          <PhotoPicker storedId={storedPhoto} value={photo} onChange={setPhoto} />
          <LabelledField label="Full name" name="name" value={value('name')} required maxLength={120} />
          <LabelledField label="Email" name="email" type="email" value={value('email')} required maxLength={254} />
          <PhoneField label="Phone" name="phone" value={value('phone')} country={value('phone_country')} required />
        </>
      ),
    },
    {
      title: 'Subjects',
      content: (
        <ChoiceGroup
          label="Subjects"
          items={lists.subjects.map((row) => ({ id: text(row.id), name: text(row.name) }))}
          chosen={subjectIds}
          onChange={setSubjectIds}
          action={
            <QuickCreate
              kind="subject"
              onCreated={async (id) => {
                await save(async () => undefined);
                if (id !== '') setSubjectIds((chosen) => (chosen.includes(id) ? chosen : [...chosen, id]));
              }}
            />
          }
        />
      ),
    },
    {
      title: 'Qualifications',
      content: <QualificationsEditor rows={qualifications} onChange={setQualifications} teacher={teacher} />,
    },
  ];

  return (
    <RecordDialog title={title} className="teacher-editor-dialog" onClose={onClose}>
      <EditorSection title={title} onClose={onClose} inPopup>
        <TabbedRecordForm
          id="teacher-form"
          sections={sections}
          saveText="Save teacher"
          onSave={onSave}
          missingOptional={() => teacher_missing_optional(photo, storedPhoto, subjectIds, qualifications)}
        />
        {teacher !== null && <AssignedClasses teacher={teacher} classes={lists.classes} save={save} />}
      </EditorSection>
    </RecordDialog>
  );
}

function AssignedClasses({ teacher, classes, save }: { teacher: Row; classes: readonly Row[]; save: WorkspaceSave }) {
  const translate = useTranslate();
  const assigned = assigned_classes(classes, teacher.id);
  const active = teacher.active === 1 || teacher.active === true;
  const options = [
    { value: '', label: translate('Choose a class') },
    ...assignable_classes(classes, teacher).map((row) => ({
      value: text(row.id),
      label: text(row.instructor_name) === '' ? text(row.name) : `${text(row.name)} · ${text(row.instructor_name)}`,
    })),
  ];
  return (
    <section className="assigned-classes-panel">
      <h4>{translate('Assigned classes')}</h4>
      {assigned.length === 0 ? (
        <p className="empty-line">{translate('No records available.')}</p>
      ) : (
        <ul className="assigned-class-names">
          {assigned.map((row) => (
            <li key={text(row.id)}>{text(row.name)}</li>
          ))}
        </ul>
      )}
      {active && (
        <FormShell
          className="assign-instructor-form"
          onSave={(values: FormRecord) => save(() => call('assignInstructor', { classId: values.classId, instructorId: teacher.id }))}
        >
          <LabelledField label="Class" name="classId" required options={options} />
          <button type="submit" className="primary">
            {translate('Assign instructor')}
          </button>
          <p className="attachment-hint">{translate('This replaces the current class instructor.')}</p>
        </FormShell>
      )}
    </section>
  );
}
