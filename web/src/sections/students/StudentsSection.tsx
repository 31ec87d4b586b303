// The students section: list, search, the student form and the details dialog.
import { useState } from 'react';
import { call } from '../../bridge/call';
import type { Row } from '../../page/types';
import { useTranslate } from '../../i18n';
import { ActionButton, StatusBadge, StatusFilter, type StatusValue } from '../../ui/forms';
import { ColumnHeadings } from '../../ui/tables';
import { PersonAvatar } from '../../uploads/PersonAvatar';
import { useDirectory, useEditorOpening } from '../records/directory';
import type { RecordsSectionProps } from '../records/RecordsWorkspace';
import { StudentDetailsDialog } from './StudentDetailsDialog';
import { StudentEditor } from './StudentEditor';
import { is_active, text_of } from './studentLogic';
import './students.css';

export function StudentsSection({ lists, revision, save, isOwner, openCard }: RecordsSectionProps) {
  const translate = useTranslate();
  const [status, setStatus] = useState<StatusValue>('active');
  const directory = useDirectory('students', revision, status);
  const { editor, open: openEditor, close: closeEditor } = useEditorOpening();
  const [details, setDetails] = useState<Row | null>(null);

  return (
    <div className="student-directory">
      <h1 className="page-title">{translate('Students')}</h1>
      <div className="workspace-toolbar">
        {directory.searchField}
        <StatusFilter value={status} onChange={setStatus} />
        <button type="button" className="primary toolbar-add" data-add-student="" onClick={() => openEditor(null)}>
          + {translate('Add student')}
        </button>
      </div>
      <div className="panel table-panel" aria-busy={directory.loading}>
        <table className="record-table student-table">
          <ColumnHeadings columns={['Name', 'Phone', 'Status', 'Actions']} />
          <tbody>
            {directory.items.length === 0 ? (
              <tr>
                <td colSpan={4} className="empty-line">
                  {translate(directory.loading ? 'Loading…' : 'No records available.')}
                </td>
              </tr>
            ) : (
              directory.items.map((row) => {
                const name = text_of(row.name);
                const active = is_active(row);
                return (
                  <tr key={text_of(row.id)}>
                    <td>
                      <button type="button" className="text-button person-button" onClick={() => setDetails(row)}>
                        <PersonAvatar name={name} photoId={text_of(row.photo_id)} />
                        <span className="person-name">{name}</span>
                      </button>
                    </td>
                    <td>{text_of(row.phone) === '' ? '—' : text_of(row.phone)}</td>
                    <td>
                      <StatusBadge active={active} />
                    </td>
                    <td>
                      <div className="row-actions">
                        <button type="button" className="text-button" onClick={() => setDetails(row)}>
                          {translate('View details')}
                        </button>
                        <button type="button" className="text-button" onClick={() => openEditor(row)}>
                          {translate('Edit')}
                        </button>
                        <button type="button" className="text-button" onClick={() => openCard(row)}>
                          {translate('View card')}
                        </button>
                        <ActionButton onAction={() => save(() => call('setStudentActive', { id: row.id, active: !active }))}>
                          {translate(active ? 'Deactivate' : 'Activate')}
                        </ActionButton>
                      </div>
                    </td>
                  </tr>
                );
              })
            )}
          </tbody>
        </table>
      </div>
      {directory.controls}
      {editor !== null && (
        <StudentEditor
          key={editor.opening}
          student={editor.record}
          lists={lists}
          save={save}
          onClose={closeEditor}
        />
      )}
      {details !== null && (
        <StudentDetailsDialog student={details} lists={lists} isOwner={isOwner} onClose={() => setDetails(null)} />
      )}
    </div>
  );
}
