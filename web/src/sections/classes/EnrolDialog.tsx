// "Enrol student": one student into one class from the classes section.
import { useState } from 'react';
import type { Row } from '../../page/types';
import { call } from '../../bridge/call';
import { useDerived } from '../../data/sharedLists';
import { useTranslate } from '../../i18n';
import { EditorSection, RecordDialog } from '../../ui/dialogs';
import { ErrorLine, FormShell } from '../../ui/forms';
import { QuickCreate } from '../records/QuickCreate';
import { useRecords } from '../records/RecordsWorkspace';
import { StudentPicker } from '../records/StudentPicker';
import { SelectField } from '../subjects/fields';
import { GENERIC_SAVE_FAILURE, named_options } from './ClassEditor';
import { ShortClassForm } from './ShortClassForm';

export interface EnrolDialogProps {
  failed: boolean;
  setFailed: (failed: boolean) => void;
  onClose: () => void;
}

const collator = new Intl.Collator(undefined, { sensitivity: 'base' });

/**
 * The students that may be enrolled, by name. Made once per student list: at 100,000 students
 * a sort costs tens of milliseconds, and only that because the core already answers the list in
 * name order (ignoring case), so the collator mostly confirms neighbours.
 */
export function active_by_name(students: readonly Row[]): Row[] {
  return students
    .filter((student) => student.active === 1 || student.active === true)
    .sort((a, b) => collator.compare(String(a.name ?? ''), String(b.name ?? '')));
}

export function EnrolDialog({ failed, setFailed, onClose }: EnrolDialogProps) {
  const translate = useTranslate();
  const { lists, save } = useRecords();
  const [studentId, setStudentId] = useState('');
  const [classId, setClassId] = useState('');
  const students = useDerived(lists.students, 'active-students-by-name', active_by_name);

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
          <StudentPicker
            label="Student"
            required
            students={students}
            value={studentId}
            onChange={(student) => setStudentId(student === null ? '' : String(student.id))}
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
