import { useLayoutEffect } from 'react';
import { call } from '../../bridge/call';
import { failure_text } from '../../bridge/errors';
import { take_first_call } from '../../bridge/firstCalls';
import type { StartupStage } from '../../page/screen';
import type { AuthStatus, UserProfile } from '../../page/types';
import type { SessionState } from './state';

/**
 * Start-up: restores the remembered session once per page load, reporting each stage as it is
 * reached. A layout effect, so the workspace's calls go out before the first screen is painted
 * rather than after it.
 */
export function useStartup(
  session: SessionState,
  open_workspace: (user: UserProfile, report?: (stage: StartupStage) => void) => Promise<void>,
  show_notice: (text: string, isError?: boolean) => void,
): void {
  const { setStage, setSetupRequired, setLoading } = session;
  useLayoutEffect(() => {
    let live = true;
    const report = (next: StartupStage) => {
      if (live) setStage(next);
    };
    (async () => {
      try {
        const status = await (take_first_call<AuthStatus>('authStatus') ?? call<AuthStatus>('authStatus'));
        if (!live) return;
        setSetupRequired(status.setupRequired === true);
        if (status.user !== null && status.user !== undefined) {
          await open_workspace(status.user, report);
          report('workspaceReady');
        } else {
          report('signInReady');
        }
      } catch (failure) {
        if (!live) return;
        report('failed');
        show_notice(failure_text(failure), true);
      } finally {
        if (live) setLoading(false);
      }
    })();
    return () => {
      live = false;
    };
  }, [setStage, setSetupRequired, setLoading, open_workspace, show_notice]);
}
