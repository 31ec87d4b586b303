// The record lists the whole workspace shares. A list is read once and handed to every screen
// that asks until a change reloads it: the page root already reads the students, classes and
// enrolments for the overview and reads them again after every saved change, so those three are
// taken from it; the others are read on first demand and kept until the next change. At 100,000
// students one read of the student list is seconds of transfer and parsing, which a section
// opening or the student search must not pay again.
import { createContext, useCallback, useContext, useMemo, useRef, useState, type ReactNode } from 'react';
import type { Row } from '../page/types';
import { call } from '../bridge/call';

export type ListName = 'students' | 'teachers' | 'subjects' | 'classes' | 'enrollments';

export const LIST_OPERATIONS: Record<ListName, string> = {
  students: 'listStudents',
  teachers: 'listTeachers',
  subjects: 'listSubjects',
  classes: 'listClasses',
  enrollments: 'listEnrollments',
};

/** The lists the page root holds and keeps current after every change. */
export interface RootLists {
  students: readonly Row[];
  classes: readonly Row[];
  enrollments: readonly Row[];
}

type RootName = keyof RootLists;
const ROOT_NAMES: readonly RootName[] = ['students', 'classes', 'enrollments'];

export interface SharedLists {
  /** The page root's current copy of a list, or undefined while it has not been read yet. */
  held(name: ListName): Row[] | undefined;
  /** Answers the list, reading it only when it has not been read since the last change. */
  read(name: ListName): Promise<Row[]>;
  /** A change was saved: the lists kept here are read again when next asked for. */
  changed(): void;
  /**
   * What `derive` makes of a list, made once per list for as long as the list is current, so a
   * dialog or a section opened again reuses it (a search index of 100,000 names, say).
   */
  derived<T>(list: readonly Row[], name: string, derive: (list: readonly Row[]) => T): T;
}

const Context = createContext<SharedLists | null>(null);

/** The shared lists, or null outside a workspace (each reader then reads for itself). */
export function useSharedLists(): SharedLists | null {
  return useContext(Context);
}

/** `derive` of the list, shared while the list is current; made here when there is no workspace. */
export function useDerived<T>(list: readonly Row[], name: string, derive: (list: readonly Row[]) => T): T {
  const shared = useSharedLists();
  return useMemo(() => (shared === null ? derive(list) : shared.derived(list, name, derive)), [shared, list, name, derive]);
}

/**
 * Like `useDerived`, but made on the first call of the answered function rather than on render:
 * for what only some uses need (a search index that only typing needs), so a dialog over 100,000
 * students opens without making it.
 */
export function useDerivedOnDemand<T>(list: readonly Row[], name: string, derive: (list: readonly Row[]) => T): () => T {
  const shared = useSharedLists();
  return useMemo(() => {
    let made: { value: T } | null = null;
    return () => {
      made ??= { value: shared === null ? derive(list) : shared.derived(list, name, derive) };
      return made.value;
    };
  }, [shared, list, name, derive]);
}

function is_root(name: ListName): name is RootName {
  return (ROOT_NAMES as readonly string[]).includes(name);
}

export function SharedListsProvider({ students, classes, enrollments, children }: RootLists & { children: ReactNode }) {
  // The page root starts with empty lists and fills them once its first read is in. An empty
  // list that was there from the start may still be unread, so it is read here instead (an
  // institute without records answers that read at once).
  const [initial] = useState<RootLists>(() => ({ students, classes, enrollments }));
  const root = useMemo<RootLists>(() => ({ students, classes, enrollments }), [students, classes, enrollments]);
  const latestRoot = useRef(root);
  latestRoot.current = root;

  // Lists read here, and reads under way, since the last change. A change starts a new
  // generation, so a read that began before it is never kept after it.
  const kept = useRef(new Map<ListName, Row[]>());
  const pending = useRef(new Map<ListName, Promise<Row[]>>());
  const generation = useRef(0);

  // The page root reads its lists again after every change; the others follow.
  const seenRoot = useRef(root);
  if (seenRoot.current !== root) {
    seenRoot.current = root;
    kept.current = new Map();
    pending.current = new Map();
    generation.current += 1;
  }

  const held = useCallback(
    (name: ListName): Row[] | undefined => {
      if (!is_root(name)) return undefined;
      const list = root[name];
      if (list === initial[name] && list.length === 0) return kept.current.get(name);
      return list as Row[];
    },
    [root, initial],
  );

  const read = useCallback(
    (name: ListName): Promise<Row[]> => {
      const now = held(name) ?? kept.current.get(name);
      if (now !== undefined) return Promise.resolve(now);
      const running = pending.current.get(name);
      if (running !== undefined) return running;
      const mine = generation.current;
      const reading = call<Row[]>(LIST_OPERATIONS[name]).then(
        (rows) => {
          if (generation.current === mine) {
            kept.current.set(name, rows);
            pending.current.delete(name);
          }
          return rows;
        },
        (failure: unknown) => {
          if (generation.current === mine) pending.current.delete(name);
          throw failure;
        },
      );
      pending.current.set(name, reading);
      return reading;
    },
    [held],
  );

  const changed = useCallback(() => {
    kept.current = new Map();
    pending.current = new Map();
    generation.current += 1;
  }, []);

  // Keyed by the list itself: a list read again is a new array, and the old one's entries go
  // with it.
  const made = useRef(new WeakMap<readonly Row[], Map<string, unknown>>());
  const derived = useCallback(<T,>(list: readonly Row[], name: string, derive: (list: readonly Row[]) => T): T => {
    let entries = made.current.get(list);
    if (entries === undefined) {
      entries = new Map();
      made.current.set(list, entries);
    }
    if (!entries.has(name)) entries.set(name, derive(list));
    return entries.get(name) as T;
  }, []);

  const value = useMemo<SharedLists>(() => ({ held, read, changed, derived }), [held, read, changed, derived]);
  return <Context.Provider value={value}>{children}</Context.Provider>;
}
