import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { call } from '../../bridge/call';
import { failure_text } from '../../bridge/errors';
import type { Row } from '../../page/types';
import { ErrorLine, SearchField, type StatusValue } from '../../ui/forms';
import { Pagination } from '../../ui/Pagination';
import { LIST_PAGE_SIZES, page_slice, store_page_size, stored_page_size } from '../../ui/paging';

export type DirectoryEntity = 'students' | 'teachers' | 'subjects' | 'classes';

/** Page sizes the native directory accepts for each entity; the first is the default. */
export const DIRECTORY_PAGE_SIZES: Record<DirectoryEntity, readonly number[]> = {
  students: [5, 10, 20, 50],
  teachers: [4, 5, 10, 20, 50],
  subjects: [5, 10, 20, 50],
  classes: [4, 8, 12, 24],
};

const DEBOUNCE_MS = 150;

interface DirectoryReply {
  items: Row[];
  total: number;
  page: number;
  pageSize: number;
}

export interface Directory {
  items: Row[];
  total: number;
  loading: boolean;
  error: string;
  page: number;
  pageSize: number;
  search: string;
  /** The search field, for the section's toolbar. */
  searchField: ReactNode;
  /** The error line and the pagination bar, for below the list. */
  controls: ReactNode;
}

/**
 * One page of a directory served by the native side. Every change of the inputs (or of the
 * workspace revision) queries again 150 ms after the last change; an answer to inputs that
 * have changed since, or that arrives after the directory left the screen, is dropped.
 */
export function useDirectory(entity: DirectoryEntity, revision: number, status: StatusValue = 'all'): Directory {
  const sizes = DIRECTORY_PAGE_SIZES[entity];
  const [page, setPage] = useState(1);
  const [search, setSearchText] = useState('');
  const [pageSize, setPageSize] = useState(() => stored_page_size(entity, sizes));
  const [reply, setReply] = useState<DirectoryReply>({ items: [], total: 0, page: 1, pageSize });
  const [error, setError] = useState('');
  const [loading, setLoading] = useState(true);
  const [seenStatus, setSeenStatus] = useState(status);
  // The inputs the kept reply answered, so adopting the reply's page does not ask again.
  const answered = useRef('');

  if (status !== seenStatus) {
    setSeenStatus(status);
    setPage(1);
  }

  useEffect(() => {
    const key = JSON.stringify([entity, page, pageSize, search, status, revision]);
    if (key === answered.current) {
      setLoading(false);
      return undefined;
    }
    setLoading(true);
    let cancelled = false;
    const timer = window.setTimeout(() => {
      call<DirectoryReply>('queryDirectory', { entity, page, pageSize, search, status }).then(
        (answer) => {
          if (cancelled) return;
          answered.current = JSON.stringify([entity, answer.page, pageSize, search, status, revision]);
          setReply(answer);
          setPage(answer.page);
          setError('');
          setLoading(false);
        },
        (failure: unknown) => {
          if (cancelled) return;
          setError(failure_text(failure));
          setLoading(false);
        },
      );
    }, DEBOUNCE_MS);
    return () => {
      cancelled = true;
      window.clearTimeout(timer);
    };
  }, [entity, page, pageSize, search, status, revision]);

  const changeSearch = useCallback((text: string) => {
    setSearchText(text);
    setPage(1);
  }, []);

  const changeSize = useCallback(
    (size: number) => {
      store_page_size(entity, size);
      setPageSize(size);
      setPage(1);
    },
    [entity],
  );

  return {
    items: reply.items,
    total: reply.total,
    loading,
    error,
    page,
    pageSize,
    search,
    searchField: <SearchField label="Search" value={search} onChange={changeSearch} />,
    controls: (
      <div className="directory-controls">
        <ErrorLine message={error} />
        <Pagination page={page} size={pageSize} total={reply.total} sizes={sizes} onPage={setPage} onSize={changeSize} />
      </div>
    ),
  };
}

export interface ListPager<T> {
  items: T[];
  page: number;
  pageSize: number;
  bar: ReactNode;
  /** Shows page PAGE (kept within the pages there are). */
  goTo: (page: number) => void;
}

/** Pages a list the page already holds; the page size is remembered under the list's key. */
export function useListPager<T>(list: readonly T[], key: string, reset: unknown = ''): ListPager<T> {
  const [pageSize, setPageSize] = useState(() => stored_page_size(key, LIST_PAGE_SIZES));
  const [page, setPage] = useState(1);
  const [seenReset, setSeenReset] = useState(reset);
  if (!Object.is(reset, seenReset)) {
    setSeenReset(reset);
    setPage(1);
  }
  const slice = page_slice(list, page, pageSize);
  if (slice.page !== page) setPage(slice.page);
  const changeSize = (size: number) => {
    store_page_size(key, size);
    setPageSize(size);
    setPage(1);
  };
  return {
    items: slice.items,
    page: slice.page,
    pageSize,
    goTo: setPage,
    bar: (
      <Pagination
        page={slice.page}
        size={pageSize}
        total={list.length}
        sizes={LIST_PAGE_SIZES}
        onPage={setPage}
        onSize={changeSize}
      />
    ),
  };
}

export interface EditorOpening {
  /** The record the editor is open on; null for a new one. */
  record: Row | null;
  /** Grows with every opening, so the form starts afresh even on the same record. */
  opening: number;
}

/** Which record a section's editor is open on, if any. */
export function useEditorOpening() {
  const [editor, setEditor] = useState<EditorOpening | null>(null);
  const [openings, setOpenings] = useState(0);
  const open = (record: Row | null) => {
    setOpenings((value) => value + 1);
    setEditor({ record, opening: openings + 1 });
  };
  return { editor, open, close: () => setEditor(null) };
}
