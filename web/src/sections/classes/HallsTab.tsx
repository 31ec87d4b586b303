// The halls tab: rooms that physical classes meet in, added, edited, activated and deactivated.
import { useEffect, useState } from 'react';
import type { Row } from '../../page/types';
import { call } from '../../bridge/call';
import { failure_text } from '../../bridge/errors';
import { useTranslate } from '../../i18n';
import { EditorSection, RecordDialog } from '../../ui/dialogs';
import { ActionButton, ErrorLine, FormShell, LabelledField, StatusBadge } from '../../ui/forms';
import { useListPager } from '../records/directory';
import { TextAreaField } from '../subjects/fields';
import { is_active } from './halls';

type Editing = { kind: 'none' } | { kind: 'new' } | { kind: 'hall'; hall: Row };

export function HallsTab() {
  const translate = useTranslate();
  const [halls, setHalls] = useState<Row[]>([]);
  const [editing, setEditing] = useState<Editing>({ kind: 'none' });
  const [error, setError] = useState('');
  const pager = useListPager(halls, 'halls');

  const load = async () => {
    setHalls(await call<Row[]>('listHalls'));
  };

  useEffect(() => {
    load().catch((failure: unknown) => setError(failure_text(failure)));
  }, []);

  const toggle = async (hall: Row) => {
    try {
      await call('setHallActive', { id: hall.id, active: !is_active(hall) });
      await load();
      setError('');
    } catch (failure) {
      setError(failure_text(failure));
    }
  };

  const open = (next: Editing) => {
    setError('');
    setEditing(next);
  };
  const close = () => {
    setEditing({ kind: 'none' });
    setError('');
  };

  const saveHall = async (values: Record<string, string>) => {
    const input: Record<string, unknown> = {
      name: values.name ?? '',
      location: values.location ?? '',
      description: values.description ?? '',
    };
    if (editing.kind === 'hall') input.id = editing.hall.id;
    try {
      await call('saveHall', input);
      await load();
      setEditing({ kind: 'none' });
      setError('');
      return true;
    } catch (failure) {
      setError(failure_text(failure));
      return false;
    }
  };

  const title = editing.kind === 'hall' ? 'Edit hall' : 'Add hall';
  const edited = editing.kind === 'hall' ? editing.hall : null;

  return (
    <section className="panel halls-panel" aria-label={translate('Halls')}>
      <div className="table-heading">
        <h2>{translate('Halls')}</h2>
        <button type="button" className="primary" onClick={() => open({ kind: 'new' })}>
          {translate('Add hall')}
        </button>
      </div>
      {editing.kind === 'none' && <ErrorLine message={error} />}
      {pager.items.map((hall) => (
        <div key={String(hall.id)} className="class-row hall-row">
          <div className="class-row-main">
            <strong>{String(hall.name ?? '')}</strong>
            {String(hall.location ?? '') !== '' && <span>{String(hall.location)}</span>}
            {String(hall.description ?? '') !== '' && <span className="record-description">{String(hall.description)}</span>}
            <span className="hall-zone">{String(hall.time_zone ?? '')}</span>
          </div>
          <div className="class-row-actions">
            <StatusBadge active={is_active(hall)} />
            <button type="button" className="text-button" onClick={() => open({ kind: 'hall', hall })}>
              {translate('Edit')}
            </button>
            <ActionButton onAction={() => toggle(hall)}>{translate(is_active(hall) ? 'Deactivate' : 'Activate')}</ActionButton>
          </div>
        </div>
      ))}
      {halls.length === 0 && <p className="empty-line">{translate('No records available.')}</p>}
      {pager.bar}
      {editing.kind !== 'none' && (
        <RecordDialog title={title} className="hall-editor-dialog" onClose={close}>
          <EditorSection title={title} onClose={close} inPopup>
            <ErrorLine message={error} />
            <FormShell className="form hall-form" onSave={saveHall}>
              <LabelledField
                label="Hall name"
                name="name"
                required
                maxLength={120}
                value={edited === null ? translate('Main hall') : String(edited.name ?? '')}
              />
              <LabelledField label="Location" name="location" maxLength={240} value={String(edited?.location ?? '')} />
              <TextAreaField label="Description" name="description" maxLength={2000} value={String(edited?.description ?? '')} />
              <div className="form-actions">
                <button type="submit" className="primary">
                  {translate('Save hall')}
                </button>
              </div>
            </FormShell>
          </EditorSection>
        </RecordDialog>
      )}
    </section>
  );
}
