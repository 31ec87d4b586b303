import { useMemo, useState } from 'react';
import { call } from '../../bridge/call';
import type { Row } from '../../page/types';
import { useTranslate } from '../../i18n';
import { EditorSection, RecordDialog } from '../../ui/dialogs';
import { ActionButton, ChoiceGroup, ErrorLine, LabelledField, type FormRecord } from '../../ui/forms';
import { PhoneField } from '../../ui/PhoneField';
import { OptionalMark } from '../../ui/pickers';
import { PhotoPicker } from '../../uploads/PhotoPicker';
import type { PhotoValue } from '../../uploads/upload';
import { ShortClassForm } from '../classes/ShortClassForm';
import { QuickCreate } from '../records/QuickCreate';
import type { RecordLists, WorkspaceSave } from '../records/RecordsWorkspace';
import { TabbedRecordForm } from '../records/TabbedRecordForm';
import { enrolments_of, is_active, offered_classes, student_missing_optional, student_save_input, text_of } from './studentLogic';

export interface StudentEditorProps {
  /** The student being edited, or null for a new one. */
  student: Row | null;
  lists: RecordLists;
  save: WorkspaceSave;
  onClose: () => void;
}

/** The add/edit dialog of one student; it starts afresh for every student it is opened on. */
export function StudentEditor({ student, lists, save, onClose }: StudentEditorProps) {
  const translate = useTranslate();
  const [photo, setPhoto] = useState<PhotoValue>(undefined);
  const [classIds, setClassIds] = useState<string[]>([]);
  const [failed, setFailed] = useState(false);
  const studentId = student === null ? null : text_of(student.id);
  const title = student === null ? 'Add student' : 'Edit student';
  const active = student === null || is_active(student);
  // One pass over the enrolments per change of the lists, not per keystroke in the form.
  const activeEnrolments = useMemo(
    () => (studentId === null ? [] : enrolments_of(lists.enrollments, studentId, true)),
    [lists.enrollments, studentId],
  );
  const offered = useMemo(
    () => offered_classes(lists.classes, lists.enrollments, studentId).map((row) => ({ id: text_of(row.id), name: text_of(row.name) })),
    [lists.classes, lists.enrollments, studentId],
  );
  const className = (classId: unknown) => text_of(lists.classes.find((row) => row.id === classId)?.name);
  const value = (key: string) => (student === null ? '' : text_of(student[key]));

  const onSave = async (values: FormRecord) => {
    const input = student_save_input(values, active ? classIds : [], photo, studentId ?? undefined);
    const saved = await save(() => call(studentId === null ? 'addStudent' : 'updateStudent', input));
    setFailed(!saved);
    if (saved) onClose();
    return saved;
  };

  const sections = [
    {
      title: 'Profile',
      content: (
        <>
          <PhotoPicker storedId={student === null ? null : text_of(student.photo_id)} value={photo} onChange={setPhoto} />
          <LabelledField label="Full name" name="name" value={value('name')} required maxLength={120} />
          <LabelledField label="Email" name="email" type="email" value={value('email')} maxLength={254} />
          <PhoneField label="Phone" name="phone" value={value('phone')} country={value('phone_country')} />
          <LabelledField label="Date of birth" name="dateOfBirth" type="date" value={value('date_of_birth')} />
          <label className="field">
            <span className="field-caption">
              {translate('Address')}
              <OptionalMark />
            </span>
            <textarea name="address" rows={3} maxLength={500} defaultValue={value('address')} aria-label={translate('Address')} />
          </label>
        </>
      ),
    },
    {
      title: 'Guardian',
      content: (
        <>
          <LabelledField label="Guardian name" name="guardianName" value={value('guardian_name')} maxLength={120} />
          <PhoneField
            label="Guardian phone"
            name="guardianPhone"
            value={value('guardian_phone')}
            country={value('guardian_phone_country')}
          />
        </>
      ),
    },
    {
      title: 'Classes',
      content: active ? (
        <ChoiceGroup
          label="Enrol in classes"
          items={offered}
          chosen={classIds}
          onChange={setClassIds}
          action={
            <QuickCreate
              kind="class"
              classForm={(submit) => <ShortClassForm submit={submit} />}
              onCreated={async (id) => {
                // The new class is offered only once the record lists hold it.
                await save(async () => undefined);
                if (id !== '') setClassIds((chosen) => (chosen.includes(id) ? chosen : [...chosen, id]));
              }}
            />
          }
        />
      ) : null,
    },
  ];

  return (
    <RecordDialog title={title} className="student-editor-dialog" onClose={onClose}>
      <EditorSection title={title} onClose={onClose} inPopup>
        {failed && <ErrorLine message={translate('Unable to save. Check the entered details and try again.')} />}
        <TabbedRecordForm
          id="student-form"
          sections={sections}
          saveText={student === null ? 'Add student' : 'Save student'}
          onSave={onSave}
          missingOptional={(values) =>
            student_missing_optional(
              values,
              photo,
              student === null ? null : text_of(student.photo_id),
              active ? classIds : [],
              activeEnrolments.length > 0,
            )
          }
        />
        {studentId !== null && (
          <section className="enrolled-classes-panel">
            <h4>{translate('Enrolled classes')}</h4>
            {activeEnrolments.length === 0 ? (
              <p className="empty-line">{translate('No records available.')}</p>
            ) : (
              <ul className="enrolment-lines">
                {activeEnrolments.map((row) => (
                  <li key={text_of(row.class_id)}>
                    <span>{className(row.class_id)}</span>
                    <ActionButton
                      label={`${translate('Withdraw')} · ${className(row.class_id)}`}
                      onAction={() => save(() => call('unenroll', { studentId, classId: row.class_id }))}
                    >
                      {translate('Withdraw')}
                    </ActionButton>
                  </li>
                ))}
              </ul>
            )}
          </section>
        )}
      </EditorSection>
    </RecordDialog>
  );
}
