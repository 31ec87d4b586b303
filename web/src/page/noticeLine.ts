import { useCallback, useState } from 'react';
import { failure_text } from '../bridge/errors';
import { notify } from '../ui/notify';

/**
 * The page's notice line: the last notice with whether it reports a failure. Each notice is also
 * raised as a toast; emptying the line raises nothing.
 */
export function useNoticeLine() {
  const [notice, setNotice] = useState('');
  const [noticeIsError, setNoticeIsError] = useState(false);

  const show_notice = useCallback((text: string, isError = false) => {
    notify(text, isError);
    setNotice(text);
    setNoticeIsError(isError);
  }, []);

  const clear_notice = useCallback(() => {
    setNotice('');
    setNoticeIsError(false);
  }, []);

  /** Runs ACTION; a failure goes to the notice line as an error, success as SUCCESSTEXT if given. */
  const run_with_notice = useCallback(
    async (action: () => Promise<unknown>, successText?: string) => {
      try {
        await action();
        if (successText !== undefined) show_notice(successText);
        return true;
      } catch (failure) {
        show_notice(failure_text(failure), true);
        return false;
      }
    },
    [show_notice],
  );

  return { notice, noticeIsError, show_notice, clear_notice, run_with_notice };
}
