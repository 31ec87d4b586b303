import { useState, type ReactNode } from 'react';
import { call } from '../../bridge/call';
import { failure_text } from '../../bridge/errors';
import { useTranslate } from '../../i18n';
import { EditorSection, RecordDialog } from '../../ui/dialogs';
import { ErrorLine, FormShell, LabelledField, type FormRecord } from '../../ui/forms';
import { PhoneField } from '../../ui/PhoneField';

export type QuickCreateKind = 'student' | 'teacher' | 'subject' | 'class' | 'hall';

const TITLES: Record<QuickCreateKind, string> = {
  student: 'Add student',
  teacher: 'Add teacher',
  subject: 'Add subject',
  class: 'Add class',
  hall: 'Add hall',
};

/** Saves the short form's record and answers whether it was created. */
export type QuickCreateSubmit = (method: string, input: Record<string, unknown>) => Promise<boolean>;

export interface QuickCreateProps {
  kind: QuickCreateKind;
  /** Receives the new record's id; each caller reloads its lists and selects the record. */
  onCreated: (id: string) => unknown;
  /** For a teacher: the class subject the new teacher is given. */
  subjectId?: string;
  /** The short class form, given by the classes section; it saves through `submit`. */
  classForm?: (submit: QuickCreateSubmit) => ReactNode;
}

/**
 * A "+ Add …" button that adds a related record in a dialog of its own, without leaving the
 * form in hand. The record stays even when that form is then cancelled.
 */
export function QuickCreate({ kind, onCreated, subjectId, classForm }: QuickCreateProps) {
  const translate = useTranslate();
  const [open, setOpen] = useState(false);
  const [error, setError] = useState('');
  const title = TITLES[kind];

  const close = () => {
    setOpen(false);
    setError('');
  };

  const submit: QuickCreateSubmit = async (method, input) => {
    let created: { id?: unknown };
    try {
      created = await call<{ id?: unknown }>(method, input);
    } catch (failure) {
      setError(failure_text(failure));
      return false;
    }
    try {
      await onCreated(String(created?.id ?? ''));
    } catch {
      // The caller reports its own failure; the record exists either way.
    }
    close();
    return true;
  };

  const form = (() => {
    switch (kind) {
      case 'student':
        return (
          <FormShell
            onSave={(values: FormRecord) =>
              submit('addStudent', { name: values.name, phone: values.phone, phoneCountry: values.phoneCountry, email: values.email })
            }
          >
            <LabelledField label="Full name" name="name" required maxLength={120} />
            <PhoneField label="Phone" name="phone" />
            <LabelledField label="Email" name="email" type="email" />
            <button type="submit" className="primary">
              {translate('Save')}
            </button>
          </FormShell>
        );
      case 'teacher':
        return (
          <FormShell
            onSave={(values: FormRecord) =>
              submit('addTeacher', {
                name: values.name,
                email: values.email,
                phone: values.phone,
                phoneCountry: values.phoneCountry,
                subjectIds: subjectId ? [subjectId] : [],
              })
            }
          >
            <LabelledField label="Full name" name="name" required maxLength={120} />
            <LabelledField label="Email" name="email" type="email" required />
            <PhoneField label="Phone" name="phone" required />
            {subjectId && <p className="quick-create-hint">{translate('Selected class subject will be assigned to this teacher.')}</p>}
            <button type="submit" className="primary">
              {translate('Save teacher')}
            </button>
          </FormShell>
        );
      case 'subject':
        return (
          <FormShell onSave={(values: FormRecord) => submit('addSubject', { name: values.name, description: values.description })}>
            <LabelledField label="Subject name" name="name" required maxLength={120} />
            <LabelledField label="Description" name="description" maxLength={2000} />
            <button type="submit" className="primary">
              {translate('Save')}
            </button>
          </FormShell>
        );
      case 'hall':
        return (
          <FormShell
            onSave={(values: FormRecord) =>
              submit('saveHall', { name: values.name, location: values.location, description: values.description })
            }
          >
            <LabelledField label="Hall name" name="name" required maxLength={120} />
            <LabelledField label="Description" name="description" maxLength={2000} />
            <LabelledField label="Location" name="location" maxLength={240} />
            <button type="submit" className="primary">
              {translate('Save')}
            </button>
          </FormShell>
        );
      case 'class':
        return classForm?.(submit) ?? null;
    }
  })();

  return (
    <>
      <button type="button" className="text-button quick-create" onClick={() => setOpen(true)}>
        + {translate(title)}
      </button>
      {open && (
        <RecordDialog title={title} className="quick-create-dialog" onClose={close}>
          <EditorSection title={title} onClose={close} inPopup>
            <p className="quick-create-hint">
              {translate('This record is saved separately and remains available if you cancel the original form.')}
            </p>
            <ErrorLine message={error} />
            {form}
          </EditorSection>
        </RecordDialog>
      )}
    </>
  );
}
