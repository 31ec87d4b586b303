import { useState } from 'react';
import { useTranslate } from '../../i18n';
import { StatusBadge, StatusFilter, type StatusValue } from '../../ui/forms';
import { ColumnHeadings } from '../../ui/tables';
import { useDirectory, type DirectoryEntity } from './directory';
import { useRecords } from './RecordsWorkspace';

const HAS_STATUS: ReadonlySet<DirectoryEntity> = new Set(['students', 'teachers']);

/** A plain searchable, paged directory of names, shown until a section has its own screen. */
export function DirectoryPreview({
  entity,
  title,
  initialStatus = 'all',
}: {
  entity: DirectoryEntity;
  title: string;
  initialStatus?: StatusValue;
}) {
  const translate = useTranslate();
  const { revision } = useRecords();
  const withStatus = HAS_STATUS.has(entity);
  const [status, setStatus] = useState<StatusValue>(withStatus ? initialStatus : 'all');
  const directory = useDirectory(entity, revision, status);
  const columns = withStatus ? ['Name', 'Status'] : ['Name'];
  return (
    <div className={entity === 'students' ? 'student-directory' : `${entity}-directory`}>
      <h1 className="page-title">{translate(title)}</h1>
      <div className="workspace-toolbar">
        {directory.searchField}
        {withStatus && <StatusFilter value={status} onChange={setStatus} />}
      </div>
      <table className="record-table" aria-busy={directory.loading}>
        <ColumnHeadings columns={columns} />
        <tbody>
          {directory.items.length === 0 ? (
            <tr>
              <td colSpan={columns.length} className="empty-line">
                {translate(directory.loading ? 'Loading…' : 'No records available.')}
              </td>
            </tr>
          ) : (
            directory.items.map((row) => (
              <tr key={String(row.id)}>
                <td>{String(row.name ?? '')}</td>
                {withStatus && (
                  <td>
                    <StatusBadge active={row.active === 1 || row.active === true} />
                  </td>
                )}
              </tr>
            ))
          )}
        </tbody>
      </table>
      {directory.controls}
    </div>
  );
}
