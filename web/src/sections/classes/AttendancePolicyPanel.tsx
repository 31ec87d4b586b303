// A class's attendance policy: whether check-in is open around its sessions and how long.
import { useState } from 'react';
import type { Row } from '../../page/types';
import { call } from '../../bridge/call';
import { useTranslate } from '../../i18n';
import { ActionButton, ErrorLine, FormShell, LabelledField, type FormRecord } from '../../ui/forms';
import type { WorkspaceSave } from '../records/RecordsWorkspace';

function minutes(value: unknown): number {
  return typeof value === 'number' ? value : 0;
}

/** Whole minutes, up to a day, either side of a class's start. */
function MinutesField({ label, name, value }: { label: string; name: string; value: number }) {
  return (
    <LabelledField
      label={label}
      name={name}
      type="number"
      inputMode="numeric"
      min={0}
      max={1440}
      step={1}
      required
      value={String(value)}
    />
  );
}

export function AttendancePolicyPanel({ row, save }: { row: Row; save: WorkspaceSave }) {
  const translate = useTranslate();
  const [enabling, setEnabling] = useState(false);
  const [enableFailed, setEnableFailed] = useState(false);
  const enabled = row.attendance_enabled === 1 || row.attendance_enabled === true;
  const needsSetup = row.needs_setup === true;
  const incomplete = needsSetup || row.instructor_active === 0;
  const opensBefore = minutes(row.opens_before);
  const closesAfter = minutes(row.closes_after);

  const setPolicy = (on: boolean, before: number, after: number) =>
    save(() => call('setAttendancePolicy', { classId: row.id, enabled: on, opensBefore: before, closesAfter: after }));

  const enable = async () => {
    setEnabling(true);
    setEnableFailed(false);
    const saved = await setPolicy(true, opensBefore, closesAfter);
    setEnabling(false);
    if (!saved) setEnableFailed(true);
  };

  const saveSettings = (values: FormRecord) =>
    setPolicy(values.enabled === 'on', Number(values.opensBefore), Number(values.closesAfter));

  return (
    <section className="class-attendance-policy" aria-label={translate('Attendance')}>
      <div className="policy-heading">
        <h4>{translate('Attendance')}</h4>
        <span className={`badge attendance-policy-status ${enabled ? 'active' : 'inactive'}`} role="status">
          {translate(enabled ? 'Enabled' : 'Disabled')}
        </span>
      </div>
      {!enabled && (
        <button
          type="button"
          className="primary"
          disabled={enabling || incomplete}
          title={incomplete ? translate('Complete setup for this existing class.') : undefined}
          onClick={() => void enable()}
        >
          {translate(enabling ? 'Enabling attendance…' : 'Enable attendance')}
        </button>
      )}
      {enableFailed && <ErrorLine message={translate('Unable to enable attendance. Complete the class setup and try again.')} />}
      {!enabled && incomplete && (
        <p className="setup-hint">
          {translate('Complete the class setup and assign an active instructor before enabling attendance.')}
        </p>
      )}
      <details className="attendance-advanced">
        <summary>{translate('Advanced settings')}</summary>
        <FormShell className="form attendance-policy" onSave={saveSettings}>
          <label className="choice">
            <input type="checkbox" name="enabled" defaultChecked={enabled} disabled={needsSetup} />
            <span>{translate('Enable attendance')}</span>
          </label>
          <div className="policy-minutes">
            <MinutesField label="Minutes before class start" name="opensBefore" value={opensBefore} />
            <MinutesField label="Minutes after class start" name="closesAfter" value={closesAfter} />
          </div>
          <div className="form-actions">
            <button type="submit" className="secondary">
              {translate('Save attendance settings')}
            </button>
          </div>
        </FormShell>
      </details>
      {enabled && (
        <ActionButton className="secondary" onAction={() => setPolicy(false, opensBefore, closesAfter)}>
          {translate('Turn attendance off now')}
        </ActionButton>
      )}
    </section>
  );
}
