import { call, plainCall } from './call';

// The page's first two calls, sent as soon as the script runs and side by side (neither needs
// the other), instead of after React's first render. Each answer is handed out once; later
// callers ask the native side afresh.
type FirstCall = 'authStatus' | 'appInfo';

const started = new Map<FirstCall, Promise<unknown>>();

/** Sends authStatus and appInfo now. */
export function send_first_calls(): void {
  const status = call('authStatus');
  const info = plainCall('appInfo');
  // Held until taken: a failure is the taker's to show, not an unhandled rejection meanwhile.
  status.catch(() => undefined);
  info.catch(() => undefined);
  started.set('authStatus', status);
  started.set('appInfo', info);
}

/** The answer of a first call already under way, once; undefined when none is waiting. */
export function take_first_call<T>(method: FirstCall): Promise<T> | undefined {
  const pending = started.get(method);
  started.delete(method);
  return pending as Promise<T> | undefined;
}
