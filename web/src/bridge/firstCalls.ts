import { call } from './call';

// The page's first call, sent as soon as the script runs instead of after React's first render.
// Only authStatus goes early: it is the one call every start makes and the native side answers it
// signed out; appInfo waits for the workspace, since a signed-out call would only be refused.
// The answer is handed out once; later callers ask the native side afresh.
type FirstCall = 'authStatus';

const started = new Map<FirstCall, Promise<unknown>>();

/** Sends authStatus now. */
export function send_first_calls(): void {
  const status = call('authStatus');
  // Held until taken: a failure is the taker's to show, not an unhandled rejection meanwhile.
  status.catch(() => undefined);
  started.set('authStatus', status);
}

/** The answer of a first call already under way, once; undefined when none is waiting. */
export function take_first_call<T>(method: FirstCall): Promise<T> | undefined {
  const pending = started.get(method);
  started.delete(method);
  return pending as Promise<T> | undefined;
}
