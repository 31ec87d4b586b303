// The settings' "Application updates" panel: the status read every second while it exists,
// with the next step the status allows.
import { useEffect, useRef, useState } from 'react';
import { call } from '../../bridge/call';
import { UPDATES_NOT_CONFIGURED_TEXT, useTranslate } from '../../i18n';
import { usePage } from '../../page/pageContext';
import { INSTALL_QUESTION, useUpdates, type UpdateStatus } from './updates';
import './updates.css';

const POLL_MS = 1000;
const CHECK_LOCKED = new Set(['checking', 'downloading', 'ready', 'installing']);

export function UpdatePanel({ hidden }: { hidden: boolean }) {
  const translate = useTranslate();
  const { run_with_notice } = usePage();
  const { store } = useUpdates();
  const [status, setStatus] = useState<UpdateStatus | null>(null);
  const [acting, setActing] = useState(false);
  const actingNow = useRef(false);

  useEffect(() => {
    let live = true;
    const read = async () => {
      try {
        const next = await call<UpdateStatus>('updateStatus');
        if (!live) return;
        setStatus(next);
        store(next);
      } catch {
        // The next second asks again.
      }
    };
    void read();
    const timer = window.setInterval(() => void read(), POLL_MS);
    return () => {
      live = false;
      window.clearInterval(timer);
    };
  }, [store]);

  const act = (method: string) => {
    if (actingNow.current) return;
    actingNow.current = true;
    setActing(true);
    void run_with_notice(async () => {
      const next = await call<UpdateStatus>(method);
      setStatus(next);
      store(next);
      if (next.phase === 'error') throw new Error(next.message !== '' ? next.message : 'Update failed. Please try again.');
    }).finally(() => {
      actingNow.current = false;
      setActing(false);
    });
  };

  const install = () => {
    if (!window.confirm(translate(INSTALL_QUESTION))) return;
    act('installUpdate');
  };

  const phase = status?.phase ?? '';
  const message = status === null || status.message === '' ? 'Ready to check for updates.' : status.message;
  const percent = Math.max(0, Math.min(100, Math.round(status?.percent ?? 0)));
  return (
    <section className="panel update-panel" hidden={hidden} aria-labelledby="update-panel-heading">
      <p className="eyebrow">{translate('SOFTWARE UPDATES')}</p>
      <h2 id="update-panel-heading">{translate('Keep Quillstead up to date')}</h2>
      <p>{translate('Updates are checked automatically after owner sign-in. You choose when to download and install.')}</p>
      <p className="update-note">
        {translate('Updates are optional. Your offline records stay on this computer. A backup is created before installation.')}
      </p>
      <p className="update-status" role="status">
        {`v${status?.version ?? '…'} · ${translate(message)}`}
      </p>
      {phase === 'available' && (
        <p className="update-available">{translate('Update available: {version}', { version: status?.availableVersion })}</p>
      )}
      {phase === 'downloading' && (
        <div className="update-progress">
          <progress max={100} value={percent} aria-label={translate('downloaded')} />
          <span>{`${percent}% ${translate('downloaded')}`}</span>
        </div>
      )}
      {status !== null && !status.configured && (
        <p className="notice error" role="alert">
          {translate(UPDATES_NOT_CONFIGURED_TEXT)}
        </p>
      )}
      <div className="update-actions">
        <button type="button" className="secondary" disabled={acting || CHECK_LOCKED.has(phase)} onClick={() => act('checkForUpdate')}>
          {translate('Check for updates')}
        </button>
        {phase === 'available' && (
          <button type="button" className="primary" disabled={acting} onClick={() => act('downloadUpdate')}>
            {translate('Update software')}
          </button>
        )}
        {phase === 'ready' && (
          <button type="button" className="primary" disabled={acting} onClick={install}>
            {translate('Restart and install')}
          </button>
        )}
      </div>
    </section>
  );
}
