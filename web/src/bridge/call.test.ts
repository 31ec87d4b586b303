import { afterEach, describe, expect, it, vi } from 'vitest';
import { call, plainCall, while_current } from './call';

type Invoke = (command: string, args: Record<string, unknown>) => Promise<unknown>;

function installShell(invoke: Invoke | undefined, present: boolean) {
  vi.stubGlobal('window', { __QUILLSTEAD_SHELL__: present, __QUILLSTEAD_INVOKE__: invoke });
}

afterEach(() => vi.unstubAllGlobals());

describe('call helpers', () => {
  it('refuses outside the desktop shell without sending anything', async () => {
    const invoke = vi.fn<Invoke>();
    installShell(invoke, false);
    await expect(call('listStudents')).rejects.toThrow(/Browser preview has no database access\.$/);
    expect(invoke).not.toHaveBeenCalled();
  });

  it.each([
    [undefined, null],
    [null, null],
    [0, 0],
    [false, false],
    ['', ''],
    [{ id: 'x' }, { id: 'x' }],
  ])('sends input %j as %j', async (input, sent) => {
    const invoke = vi.fn<Invoke>().mockResolvedValue('ok');
    installShell(invoke, true);
    await call('getThing', input);
    expect(invoke).toHaveBeenCalledWith('institute_call', { method: 'getThing', input: sent });
  });

  it('passes a native error text through unchanged', async () => {
    installShell(() => Promise.reject('NOT_FOUND: Record no longer exists.'), true);
    await expect(call('x')).rejects.toBe('NOT_FOUND: Record no longer exists.');
  });

  it('plain calls skip the presence test and fail with the missing invoke', async () => {
    installShell(undefined, false);
    await expect(plainCall('appInfo')).rejects.toBeInstanceOf(TypeError);
  });
});

describe('while_current', () => {
  it('hands on the answer or the failure while current, and neither once left', async () => {
    const answers: unknown[] = [];
    const keep = (value: unknown) => answers.push(value);
    while_current(Promise.resolve('first'), keep, keep);
    while_current(Promise.reject('refused'), keep, (failure) => answers.push(`failed: ${String(failure)}`));
    const leave = while_current(Promise.resolve('late'), keep, keep);
    const leaveFailure = while_current(Promise.reject('late failure'), keep, keep);
    leave();
    leaveFailure();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(answers).toEqual(['first', 'failed: refused']);
  });
});
