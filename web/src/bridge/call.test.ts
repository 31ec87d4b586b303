import { afterEach, describe, expect, it, vi } from 'vitest';
import { call, plainCall } from './call';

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
