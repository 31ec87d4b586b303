import { insideShell, invoke } from './shell';

function normaliseInput(input: unknown): unknown {
  return input === undefined || input === null ? null : input;
}

export const BROWSER_PREVIEW_TEXT =
  'Open the desktop application (scripts/run) to use this page. Browser preview has no database access.';

/** Checked call: refuses at once outside the desktop shell. */
export function call<T = unknown>(method: string, input?: unknown): Promise<T> {
  if (!insideShell()) {
    return Promise.reject(new Error(BROWSER_PREVIEW_TEXT));
  }
  return invoke('institute_call', { method, input: normaliseInput(input) }) as Promise<T>;
}

/** Plain call: the same request without the presence test. */
export function plainCall<T = unknown>(method: string, input?: unknown): Promise<T> {
  return invoke('institute_call', { method, input: normaliseInput(input) }) as Promise<T>;
}

export interface WindowChromeStatus {
  maximized: boolean;
  resizable: boolean;
  windows: boolean;
}

export function windowAction(action: string): Promise<WindowChromeStatus | null> {
  return invoke('window_chrome', { action }) as Promise<WindowChromeStatus | null>;
}

/**
 * Hands an answer, or the failure, on until the returned function is called. An effect returns
 * that function, so the answer to inputs it has since left behind is dropped.
 */
export function while_current<T>(
  pending: Promise<T>,
  onAnswer: (answer: T) => void,
  onFailure: (failure: unknown) => void,
): () => void {
  let current = true;
  pending.then(
    (answer) => {
      if (current) onAnswer(answer);
    },
    (failure: unknown) => {
      if (current) onFailure(failure);
    },
  );
  return () => {
    current = false;
  };
}
