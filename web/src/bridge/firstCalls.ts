import { ensure_language } from '../i18n/translate';
import { read_device_language } from '../i18n/language';
import { call } from './call';

// The page's first calls, sent as soon as the script runs instead of after React's first render.
// authStatus goes first: it is the one call every start makes. When it names a remembered user,
// workspaceSecurityStatus follows at once, as opening that user's workspace asks it first anyway.
// appInfo waits for the workspace, since a signed-out call would only be refused.
// Each answer is handed out once; later callers ask the native side afresh.
type FirstCall = 'authStatus' | 'workspaceSecurityStatus';

/** How long the first draw waits for authStatus once the script has run, before it draws the
 * start-up screen instead. The native side answers within milliseconds; a longer wait only
 * happens when it is busy, and then the start-up screen says so. */
const FIRST_ANSWER_WAIT_MS = 150;

/** Whether an authStatus answer names a remembered user. */
export function names_user(status: { user?: unknown } | undefined): boolean {
  return status?.user !== null && status?.user !== undefined;
}

const started = new Map<FirstCall, Promise<unknown>>();
const answered = new Map<FirstCall, unknown>();
let storedLanguage: Promise<void> = Promise.resolve();

/** Sends authStatus now, and fetches the table of the language this computer last showed beside it. */
export function send_first_calls(): void {
  const status = call<{ user?: unknown }>('authStatus');
  // Held until taken: a failure is the taker's to show, not an unhandled rejection meanwhile.
  status.then(
    (value) => {
      answered.set('authStatus', value);
      if (names_user(value)) {
        const security = call('workspaceSecurityStatus');
        security.catch(() => undefined);
        started.set('workspaceSecurityStatus', security);
      }
    },
    () => undefined,
  );
  started.set('authStatus', status);
  // A table that cannot be fetched leaves English; the page still opens.
  storedLanguage = ensure_language(read_device_language()).catch(() => undefined);
}

/**
 * Settles when the first draw can be the screen the page will stay on: the stored language's
 * table is in and authStatus has answered (or failed, or is late), so a signed-out start draws
 * the sign-in screen at once instead of the start-up screen and then the sign-in screen.
 */
export function first_screen_ready(): Promise<void> {
  const status = started.get('authStatus');
  const answer =
    status === undefined
      ? Promise.resolve()
      : Promise.race([
          status.then(
            () => undefined,
            () => undefined,
          ),
          new Promise<void>((resolve) => setTimeout(resolve, FIRST_ANSWER_WAIT_MS)),
        ]);
  return Promise.all([storedLanguage, answer]).then(() => undefined);
}

/** Settles true when authStatus named a remembered user, false otherwise (or when it failed). */
export function remembered_user(): Promise<boolean> {
  const status = started.get('authStatus') as Promise<{ user?: unknown }> | undefined;
  if (status === undefined) return Promise.resolve(false);
  return status.then(names_user, () => false);
}

/** The answer of a first call already under way, once; undefined when none is waiting. */
export function take_first_call<T>(method: FirstCall): Promise<T> | undefined {
  const pending = started.get(method);
  started.delete(method);
  return pending as Promise<T> | undefined;
}

/** The answer of a first call when it is already in and not yet taken; undefined otherwise. */
export function first_answer<T>(method: FirstCall): T | undefined {
  return started.has(method) ? (answered.get(method) as T | undefined) : undefined;
}
