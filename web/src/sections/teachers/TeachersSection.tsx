// The teachers section: catalogue, the teacher form with qualifications, assignments.
import { useState } from 'react';
import { call } from '../../bridge/call';
import { text_of as text } from '../../data/rows';
import { useTranslate } from '../../i18n';
import { ActionButton, StatusBadge, StatusFilter, type StatusValue } from '../../ui/forms';
import { Icon } from '../../ui/Icon';
import { PersonAvatar } from '../../uploads/PersonAvatar';
import { useDirectory, useEditorOpening } from '../records/directory';
import type { RecordsSectionProps } from '../records/RecordsWorkspace';
import { TeacherEditor } from './TeacherEditor';
import { assigned_classes, subject_ids_of } from './teacherLogic';
// The teacher rows are drawn as the subjects' and classes' records are: their sheet comes with them.
import '../subjects/teaching.css';
import './teachers.css';

export function TeachersSection({ lists, revision, save }: RecordsSectionProps) {
  const translate = useTranslate();
  const [status, setStatus] = useState<StatusValue>('active');
  const directory = useDirectory('teachers', revision, status);
  const { editor, open: openEditor, close: closeEditor } = useEditorOpening();

  return (
    <div className="teacher-directory">
      <h1 className="page-title">{translate('Teachers')}</h1>
      <div className="workspace-toolbar">
        {directory.searchField}
        <StatusFilter value={status} onChange={setStatus} />
        <button type="button" className="primary toolbar-add" onClick={() => openEditor(null)}>
          <Icon name="plus" size={16} />
          {translate('Add teacher')}
        </button>
      </div>
      <div className="panel table-panel teacher-catalog-panel" aria-busy={directory.loading}>
        {directory.items.length === 0 ? (
          <p className="directory-empty">{translate(directory.loading ? 'Loading…' : 'No records available.')}</p>
        ) : (
          directory.items.map((row) => {
            const name = text(row.name);
            const active = row.active === 1 || row.active === true;
            const subjectIds = subject_ids_of(row);
            const subjects = lists.subjects.filter((subject) => subjectIds.includes(text(subject.id)));
            const classes = assigned_classes(lists.classes, row.id);
            return (
              <article key={text(row.id)} className="class-row teacher-record" aria-label={name}>
                <div className="teacher-heading">
                  <PersonAvatar name={name} photoId={text(row.photo_id)} tone="violet" />
                  <h3 className="person-name">{name}</h3>
                  <StatusBadge active={active} />
                </div>
                <dl className="property-list">
                  <div className="property">
                    <dt>{translate('Email')}</dt>
                    <dd>{text(row.email) || '—'}</dd>
                  </div>
                  <div className="property">
                    <dt>{translate('Phone')}</dt>
                    <dd>{text(row.phone) || '—'}</dd>
                  </div>
                </dl>
                <TagList label="Subjects" names={subjects.map((subject) => text(subject.name))} />
                <TagList label="Assigned classes" names={classes.map((item) => text(item.name))} />
                <div className="row-actions">
                  <button type="button" className="text-button" onClick={() => openEditor(row)}>
                    {translate('Edit')}
                  </button>
                  <ActionButton onAction={() => save(() => call('setTeacherActive', { id: row.id, active: !active }))}>
                    {translate(active ? 'Deactivate' : 'Activate')}
                  </ActionButton>
                </div>
              </article>
            );
          })
        )}
      </div>
      {directory.controls}
      {editor !== null && (
        <TeacherEditor key={editor.opening} teacher={editor.record} lists={lists} save={save} onClose={closeEditor} />
      )}
    </div>
  );
}

function TagList({ label, names }: { label: string; names: string[] }) {
  const translate = useTranslate();
  return (
    <div className="tag-list">
      <span className="field-caption">{translate(label)}</span>
      <div className="tags">
        {names.length === 0 ? (
          <span className="empty-line">—</span>
        ) : (
          names.map((name, index) => (
            <span key={`${name}-${index}`} className="badge tag">
              {name}
            </span>
          ))
        )}
      </div>
    </div>
  );
}
