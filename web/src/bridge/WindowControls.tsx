import { useCallback, useEffect, useState } from 'react';
import { useTranslate } from '../i18n';
import { notify } from '../ui/notify';
import { windowAction, type WindowChromeStatus } from './call';
import { failure_text } from './errors';
import { insideShell } from './shell';
import { WINDOW_PLATFORM_ATTRIBUTE } from './titleBar';

function is_status(reply: unknown): reply is WindowChromeStatus {
  return typeof reply === 'object' && reply !== null;
}

/**
 * The minimise, maximise/restore and close buttons at the end of a header. They ask the
 * window for its state when they appear and after every resize, and draw nothing unless the
 * window says it wants page-drawn controls.
 */
// The window's last answer, for controls that appear again (after the lock screen, on another
// screen): they draw at once from it rather than leave the title bar without them until the
// window answers anew.
let lastStatus: WindowChromeStatus | null = null;

export function WindowControls() {
  const translate = useTranslate();
  const [state, setStateOnly] = useState<WindowChromeStatus | null>(() => lastStatus);
  const setState = useCallback((status: WindowChromeStatus) => {
    lastStatus = status;
    setStateOnly(status);
  }, []);
  const [failure, setFailure] = useState('');

  useEffect(() => {
    if (!insideShell()) return undefined;
    let live = true;
    let asked = 0;
    const ask = () => {
      const token = ++asked;
      windowAction('status').then(
        (reply) => {
          if (!live || token !== asked || !is_status(reply)) return;
          setState(reply);
          document.documentElement.setAttribute(WINDOW_PLATFORM_ATTRIBUTE, reply.windows === true ? 'windows' : 'native');
        },
        (error: unknown) => {
          if (live && token === asked) setFailure(failure_text(error));
        },
      );
    };
    ask();
    window.addEventListener('resize', ask);
    return () => {
      live = false;
      window.removeEventListener('resize', ask);
    };
  }, [setState]);

  const act = useCallback((action: 'minimize' | 'toggleMaximize' | 'close') => {
    windowAction(action).then(
      (reply) => {
        if (is_status(reply)) {
          setState(reply);
          setFailure('');
        }
      },
      (error: unknown) => {
        const text = failure_text(error);
        setFailure(text);
        notify(text, true);
      },
    );
  }, [setState]);

  const alert = failure !== '' ? (
    <span className="sr-only" role="alert">
      {failure}
    </span>
  ) : null;
  if (!insideShell() || state === null || state.windows !== true) return alert;

  const maximizeLabel = translate(state.maximized ? 'Restore window' : 'Maximize window');
  return (
    <div className="window-controls" role="group" aria-label={translate('Window controls')}>
      {alert}
      <button
        type="button"
        className="window-button"
        aria-label={translate('Minimize window')}
        title={translate('Minimize window')}
        onClick={() => act('minimize')}
      >
        <svg viewBox="0 0 14 14" aria-hidden="true">
          <path d="M2.5 7.5h9" />
        </svg>
      </button>
      <button
        type="button"
        className="window-button"
        aria-label={maximizeLabel}
        title={maximizeLabel}
        disabled={!state.resizable}
        onClick={() => act('toggleMaximize')}
      >
        {state.maximized ? (
          <svg viewBox="0 0 14 14" aria-hidden="true">
            <rect x="2.5" y="4.5" width="7" height="7" rx="0.8" />
            <path d="M4.5 4.5V3.3c0-.4.4-.8.8-.8h5.4c.4 0 .8.4.8.8v5.4c0 .4-.4.8-.8.8H9.5" />
          </svg>
        ) : (
          <svg viewBox="0 0 14 14" aria-hidden="true">
            <rect x="2.5" y="2.5" width="9" height="9" rx="0.8" />
          </svg>
        )}
      </button>
      <button
        type="button"
        className="window-button window-close"
        aria-label={translate('Close window')}
        title={translate('Close window')}
        onClick={() => act('close')}
      >
        <svg viewBox="0 0 14 14" aria-hidden="true">
          <path d="m3 3 8 8M11 3l-8 8" />
        </svg>
      </button>
    </div>
  );
}
