// The subject form: name and description. The subjects section edits with it and other
// screens may add a subject with it.
import type { Row } from '../../page/types';
import { useTranslate } from '../../i18n';
import { FormShell, LabelledField, type FormRecord } from '../../ui/forms';
import { TextAreaField } from './fields';

export interface SubjectValues {
  name: string;
  description: string;
}

export function subject_values(values: FormRecord): SubjectValues {
  return { name: values.name ?? '', description: values.description ?? '' };
}

export interface SubjectFormProps {
  /** The subject being edited; a new subject when absent. */
  subject?: Row | null;
  /** Answers true when saved, which empties the form. */
  onSave: (values: SubjectValues) => Promise<boolean> | boolean;
  /** English text of the save button. */
  saveText?: string;
}

export function SubjectForm({ subject, onSave, saveText = 'Save subject' }: SubjectFormProps) {
  const translate = useTranslate();
  return (
    <FormShell className="form subject-form" onSave={(values) => onSave(subject_values(values))}>
      <LabelledField label="Subject name" name="name" required maxLength={120} value={String(subject?.name ?? '')} />
      <TextAreaField label="Description" name="description" maxLength={2000} value={String(subject?.description ?? '')} />
      <div className="form-actions">
        <button type="submit" className="primary">
          {translate(saveText)}
        </button>
      </div>
    </FormShell>
  );
}
