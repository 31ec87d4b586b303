// The subjects section: subjects and their details with class rosters.
import { useState } from 'react';
import type { Row } from '../../page/types';
import { call } from '../../bridge/call';
import { useTranslate } from '../../i18n';
import { EditorSection } from '../../ui/dialogs';
import { Icon } from '../../ui/Icon';
import { useDirectory } from '../records/directory';
import type { RecordsSectionProps } from '../records/RecordsWorkspace';
import { SubjectDetails } from './SubjectDetails';
import { SubjectForm, type SubjectValues } from './SubjectForm';
import './teaching.css';

export function SubjectsSection({ revision, save }: RecordsSectionProps) {
  const translate = useTranslate();
  const directory = useDirectory('subjects', revision);
  const [editing, setEditing] = useState<Row | null>(null);
  const [shown, setShown] = useState<Row | null>(null);
  // A new form per subject, and a fresh one after every save of a new subject.
  const [formKey, setFormKey] = useState(0);

  const saveSubject = async (values: SubjectValues) => {
    const editedId = editing?.id;
    const saved = await save(() =>
      editedId !== undefined
        ? call('updateSubject', { ...values, id: editedId })
        : call('addSubject', values),
    );
    if (saved) {
      setEditing(null);
      setFormKey((key) => key + 1);
    }
    return saved;
  };

  const edit = (subject: Row | null) => {
    setEditing(subject);
    setFormKey((key) => key + 1);
  };

  return (
    <div className="subjects-screen">
      <h1 className="page-title">{translate('Subjects')}</h1>
      <div className="two-column">
        <EditorSection
          className="panel subject-editor"
          title={editing === null ? 'Add subject' : 'Edit subject'}
          onClose={editing === null ? undefined : () => edit(null)}
        >
          <SubjectForm key={formKey} subject={editing} onSave={saveSubject} />
        </EditorSection>
        <section className="panel subject-list-panel" aria-label={translate('Subjects')} aria-busy={directory.loading}>
          <div className="workspace-toolbar">{directory.searchField}</div>
          <div className="subject-records">
            {directory.items.map((subject) => (
              <div key={String(subject.id)} className="class-row subject-record">
                <div className="subject-record-main">
                  <button type="button" className="record-title subject-link" onClick={() => setShown(subject)}>
                    <Icon name="subjects" size={16} />
                    <span>{String(subject.name ?? '')}</span>
                    <Icon name="arrow" size={14} />
                  </button>
                  {String(subject.description ?? '') !== '' && (
                    <p className="record-description">{String(subject.description)}</p>
                  )}
                </div>
                <button type="button" className="text-button" onClick={() => edit(subject)}>
                  {translate('Edit')}
                </button>
              </div>
            ))}
          </div>
          {directory.controls}
          {!directory.loading && directory.total === 0 && (
            <p className="empty-line directory-empty">{translate('No records available.')}</p>
          )}
        </section>
      </div>
      {shown !== null && <SubjectDetails subject={shown} onClose={() => setShown(null)} />}
    </div>
  );
}
