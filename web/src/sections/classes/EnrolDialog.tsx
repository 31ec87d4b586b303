// "Enrol student": one student into one class from the classes section.
import { useState } from 'react';
import type { Row } from '../../app/types';
import { call } from '../../bridge/call';
import { useTranslate } from '../../i18n';
import { EditorSection, RecordDialog } from '../../ui/dialogs';
import { ErrorLine, FormShell } from '../../ui/forms';
import { QuickCreate } from '../records/QuickCreate';
import { useRecords } from '../records/RecordsWorkspace';
import { SelectField } from '../subjects/fields';
import { GENERIC_SAVE_FAILURE, named_options } from './ClassEditor';
import { ShortClassForm } from './ShortClassForm';

export interface EnrolDialogProps {
  failed: boolean;
  setFailed: (failed: boolean) => void;
  onClose: () => void;
}

function by_name(a: Row, b: Row): number {
  return String(a.name ?? '').localeCompare(String(b.name ?? ''), undefined, { sensitivity: 'base' });
}

export function EnrolDialog({ failed, setFailed, onClose }: EnrolDialogProps) {
  const translate = useTranslate();
  const { lists, save } = useRecords();
  const [studentId, setStudentId] = useState('');
  const [classId, setClassId] = useState('');
  const students = lists.students.filter((student) => student.active === 1 || student.active === true).sort(by_name);

  const enrol = async () => {
    const saved = await save(() => call('enroll', { studentId, classId }));
    setFailed(!saved);
    if (saved) {
      setStudentId('');
      setClassId('');
      onClose();
    }
    return saved;
  };

  return (
    <RecordDialog title="Enrol student" className="enrol-dialog" onClose={onClose}>
      <EditorSection title="Enrol student" onClose={onClose} inPopup>
        {failed && <ErrorLine message={translate(GENERIC_SAVE_FAILURE)} />}
        <FormShell id="enroll-form" className="form" onSave={enrol}>
          <SelectField
            label="Student"
            required
            value={studentId}
            onChange={setStudentId}
            options={named_options(students, translate('Choose a student'))}
          />
          <SelectField
            label="Class"
            required
            value={classId}
            onChange={setClassId}
            options={named_options(lists.classes, translate('Choose a class'))}
          />
          <div className="quick-create-row">
            <QuickCreate
              kind="student"
              onCreated={async (id) => {
                await save(async () => undefined);
                setStudentId(id);
              }}
            />
            <QuickCreate
              kind="class"
              classForm={(submit) => <ShortClassForm submit={submit} />}
              onCreated={async (id) => {
                await save(async () => undefined);
                setClassId(id);
              }}
            />
          </div>
          <div className="form-actions">
            <button type="submit" className="primary">
              {translate('Enrol')}
            </button>
          </div>
        </FormShell>
      </EditorSection>
    </RecordDialog>
  );
}
