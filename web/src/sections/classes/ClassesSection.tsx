// The classes section: classes with weekly timetables and attendance policy, enrolments, and
// the halls they meet in.
import { useEffect, useState } from 'react';
import type { Row } from '../../page/types';
import { useTranslate } from '../../i18n';
import { useDirectory } from '../records/directory';
import type { RecordsSectionProps } from '../records/RecordsWorkspace';
import '../subjects/teaching.css';
import './classes.css';
import { ClassBlock } from './ClassBlock';
import { ClassEditor } from './ClassEditor';
import { EnrolDialog } from './EnrolDialog';
import { HallsTab } from './HallsTab';
import { useHallList } from './halls';

type Tab = 'classes' | 'halls';
type Editing = { kind: 'none' } | { kind: 'new' } | { kind: 'class'; row: Row };

export function ClassesSection({ revision }: RecordsSectionProps) {
  const translate = useTranslate();
  const [tab, setTab] = useState<Tab>('classes');
  const halls = useHallList();
  const { reload } = halls;
  const directory = useDirectory('classes', revision);
  const [editing, setEditing] = useState<Editing>({ kind: 'none' });
  const [enrolling, setEnrolling] = useState(false);
  // One failure mark for the class editor and the enrolment dialog; closing either clears it.
  const [failed, setFailed] = useState(false);
  // Every opening of the editor starts a fresh form.
  const [opening, setOpening] = useState(0);

  useEffect(() => {
    void reload();
  }, [tab, reload]);

  const openEditor = (next: Editing) => {
    setFailed(false);
    setOpening((value) => value + 1);
    setEditing(next);
  };
  const closeEditor = () => {
    setEditing({ kind: 'none' });
    setFailed(false);
  };
  const closeEnrol = () => {
    setEnrolling(false);
    setFailed(false);
  };

  return (
    <div className="classes-screen">
      <h1 className="page-title">{translate('Classes')}</h1>
      <div className="section-tabs">
        {(['classes', 'halls'] as const).map((id) => (
          <button
            key={id}
            type="button"
            className={tab === id ? 'tab-button active' : 'tab-button'}
            aria-pressed={tab === id}
            onClick={() => setTab(id)}
          >
            {translate(id === 'classes' ? 'Classes' : 'Halls')}
          </button>
        ))}
      </div>
      {tab === 'halls' ? (
        <HallsTab />
      ) : (
        <>
          <div className="workspace-toolbar">
            {directory.searchField}
            <span className="toolbar-gap" />
            <button type="button" className="secondary" onClick={() => setEnrolling(true)}>
              {translate('Enrol student')}
            </button>
            <button type="button" className="primary" onClick={() => openEditor({ kind: 'new' })}>
              + {translate('Add class')}
            </button>
          </div>
          <section className="panel table-panel class-catalog-panel" aria-label={translate('Classes')} aria-busy={directory.loading}>
            {directory.items.length === 0 ? (
              <p className="empty-line directory-empty">
                {translate(directory.loading ? 'Loading…' : 'No records available.')}
              </p>
            ) : (
              <div className="class-catalog">
                {directory.items.map((row) => (
                  <ClassBlock
                    key={String(row.id)}
                    row={row}
                    halls={halls.halls}
                    onEdit={() => openEditor({ kind: 'class', row })}
                  />
                ))}
              </div>
            )}
            {directory.controls}
          </section>
        </>
      )}
      {editing.kind !== 'none' && (
        <ClassEditor
          key={opening}
          edited={editing.kind === 'class' ? editing.row : null}
          halls={halls}
          failed={failed}
          setFailed={setFailed}
          onClose={closeEditor}
        />
      )}
      {enrolling && <EnrolDialog failed={failed} setFailed={setFailed} onClose={closeEnrol} />}
    </div>
  );
}
