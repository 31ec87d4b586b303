// The desktop shell (and the test harness standing in for it) injects these two globals before
// any page code runs. Nothing else in the page may touch them: every native call goes through
// the helpers in this folder.
declare global {
  interface Window {
    __QUILLSTEAD_SHELL__?: boolean;
    __QUILLSTEAD_INVOKE__?: (command: string, args: Record<string, unknown>) => Promise<unknown>;
  }
}

export function insideShell(): boolean {
  return typeof window !== 'undefined' && window.__QUILLSTEAD_SHELL__ === true;
}

export function invoke(command: string, args: Record<string, unknown>): Promise<unknown> {
  const fn = window.__QUILLSTEAD_INVOKE__;
  if (typeof fn !== 'function') {
    return Promise.reject(new TypeError('window.__QUILLSTEAD_INVOKE__ is not a function'));
  }
  return fn(command, args);
}
