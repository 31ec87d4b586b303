import { ensure_language } from '../i18n/translate';
import { read_device_language } from '../i18n/language';
import { call } from './call';

// The page's first call, sent as soon as the script runs instead of after React's first render.
// Only authStatus goes early: it is the one call every start makes and the native side answers it
// signed out; appInfo waits for the workspace, since a signed-out call would only be refused.
// The answer is handed out once; later callers ask the native side afresh.
type FirstCall = 'authStatus';

const started = new Map<FirstCall, Promise<unknown>>();
let storedLanguage: Promise<void> = Promise.resolve();

/** Sends authStatus now, and fetches the table of the language this computer last showed beside it. */
export function send_first_calls(): void {
  const status = call('authStatus');
  // Held until taken: a failure is the taker's to show, not an unhandled rejection meanwhile.
  status.catch(() => undefined);
  started.set('authStatus', status);
  // A table that cannot be fetched leaves English; the page still opens.
  storedLanguage = ensure_language(read_device_language()).catch(() => undefined);
}

/** Settles once the stored language's table is in (at once for English). */
export function stored_language_ready(): Promise<void> {
  return storedLanguage;
}

/** The answer of a first call already under way, once; undefined when none is waiting. */
export function take_first_call<T>(method: FirstCall): Promise<T> | undefined {
  const pending = started.get(method);
  started.delete(method);
  return pending as Promise<T> | undefined;
}
