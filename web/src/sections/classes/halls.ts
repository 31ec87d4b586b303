// The halls as the classes section holds them: reloaded on showing the section and on every
// switch between its tabs, so the class form offers what the halls tab just changed.
import { useCallback, useRef, useState } from 'react';
import type { Row } from '../../page/types';
import { call } from '../../bridge/call';
import { failure_text } from '../../bridge/errors';

export interface HallList {
  /** The halls of the last successful load. */
  halls: Row[];
  /** The last load's failure as received; empty when it succeeded. */
  error: string;
  reload: () => Promise<Row[] | null>;
}

export function useHallList(): HallList {
  const [halls, setHalls] = useState<Row[]>([]);
  const [error, setError] = useState('');
  const latest = useRef(0);
  const reload = useCallback(async () => {
    const ticket = ++latest.current;
    try {
      const answer = await call<Row[]>('listHalls');
      if (ticket === latest.current) {
        setHalls(answer);
        setError('');
      }
      return answer;
    } catch (failure) {
      if (ticket === latest.current) setError(failure_text(failure));
      return null;
    }
  }, []);
  return { halls, error, reload };
}

export function is_active(row: Row): boolean {
  return row.active === 1 || row.active === true;
}

/** "Unassigned" and the halls a select may offer: active ones and the one already chosen. */
export function hall_options(halls: readonly Row[], chosen: string | null, unassigned: string) {
  return [
    { value: '', label: unassigned },
    ...halls
      .filter((hall) => is_active(hall) || hall.id === chosen)
      .map((hall) => ({ value: String(hall.id), label: String(hall.name ?? '') })),
  ];
}
