import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ComponentType } from 'react';
import { call } from '../../bridge/call';
import { error_text } from '../../bridge/errors';
import { useTranslate } from '../../i18n';
import type { InstituteSettings, Row } from '../../page/types';
import { InstituteCountryProvider } from '../../ui/InstituteCountry';
import { notify } from '../../ui/notify';
import { LIST_OPERATIONS, useSharedLists, type ListName } from '../../data/sharedLists';

export type RecordSection = 'students' | 'teachers' | 'subjects' | 'classes' | 'attendance' | 'fees' | 'academics';

/** The record lists a section works with. */
export interface RecordLists {
  students: Row[];
  teachers: Row[];
  subjects: Row[];
  classes: Row[];
  enrollments: Row[];
  attendanceWindows: boolean;
}

const ALL_LISTS: readonly ListName[] = ['students', 'teachers', 'subjects', 'classes', 'enrollments'];

// Which lists each section loads; every section also asks for the capabilities. Any other
// value (the student search uses "all") loads everything.
const SECTION_LISTS: Record<RecordSection, readonly ListName[]> = {
  students: ['subjects', 'classes', 'enrollments'],
  teachers: ['subjects', 'classes'],
  subjects: [],
  classes: ALL_LISTS,
  attendance: ['classes'],
  fees: ['students', 'subjects', 'classes', 'enrollments'],
  academics: ['students', 'subjects', 'classes', 'enrollments'],
};

export function lists_for(section: string): readonly ListName[] {
  return Object.hasOwn(SECTION_LISTS, section) ? SECTION_LISTS[section as RecordSection] : ALL_LISTS;
}

export const EMPTY_LISTS: RecordLists = {
  students: [],
  teachers: [],
  subjects: [],
  classes: [],
  enrollments: [],
  attendanceWindows: false,
};

/** Runs an action, then reloads the lists; answers whether the action itself succeeded. */
export type WorkspaceSave = (action: () => Promise<unknown>, successText?: string) => Promise<boolean>;

export interface RecordsValue {
  section: string;
  lists: RecordLists;
  revision: number;
  save: WorkspaceSave;
  /** Loads the lists again; a failure is thrown to the caller and shown in the workspace notice. */
  load: () => Promise<void>;
  settings: InstituteSettings;
  isOwner: boolean;
  openCard: (student: Row) => void;
}

const Context = createContext<RecordsValue | null>(null);

export function useRecords(): RecordsValue {
  const value = useContext(Context);
  if (value === null) throw new Error('A records section needs the records workspace around it.');
  return value;
}

/** What a records section is given; sections may also read everything through useRecords. */
export type RecordsSectionProps = RecordsValue;

/**
 * Loads the record lists a section needs and keeps them with a revision counter that grows
 * after every successful load. Other sections (the student search) use it with "all".
 */
export function useRecordLists(section: string) {
  const [own, setOwn] = useState<RecordLists>(EMPTY_LISTS);
  const [revision, setRevision] = useState(0);
  const [error, setError] = useState('');
  const [loading, setLoading] = useState(true);
  const translate = useTranslate();
  const translateNow = useRef(translate);
  translateNow.current = translate;
  const shared = useSharedLists();
  // Read through a ref: the shared lists change with every read of the page root, which must
  // not start another load here.
  const sharedNow = useRef(shared);
  sharedNow.current = shared;

  const load = useCallback(async () => {
    const wanted = lists_for(section);
    const shared = sharedNow.current;
    try {
      const [replies, capabilities] = await Promise.all([
        Promise.all(wanted.map((name) => (shared === null ? call<Row[]>(LIST_OPERATIONS[name]) : shared.read(name)))),
        call<Record<string, unknown>>('academicCapabilities'),
      ]);
      setOwn((previous) => {
        const next: RecordLists = { ...previous };
        wanted.forEach((name, index) => {
          next[name] = replies[index];
        });
        return { ...next, ...(capabilities as Partial<RecordLists>) };
      });
      setRevision((value) => value + 1);
      setError('');
    } catch (failure) {
      setError(error_text(failure, translateNow.current));
      throw failure;
    } finally {
      setLoading(false);
    }
  }, [section]);

  useEffect(() => {
    load().catch(() => {
      // The first load's failure shows in the workspace notice.
    });
  }, [load]);

  // The page root's copies of the lists it holds are the current ones: it reads them again
  // after every change, so a save here shows the new rows as soon as that read is in.
  const students = shared?.held('students');
  const classes = shared?.held('classes');
  const enrollments = shared?.held('enrollments');
  const lists = useMemo<RecordLists>(() => {
    const wanted = lists_for(section);
    const next = { ...own };
    if (students !== undefined && wanted.includes('students')) next.students = students;
    if (classes !== undefined && wanted.includes('classes')) next.classes = classes;
    if (enrollments !== undefined && wanted.includes('enrollments')) next.enrollments = enrollments;
    return next;
  }, [own, section, students, classes, enrollments]);

  /** A change was saved: what is kept is read again, then the lists reload. */
  const reload = useCallback(async () => {
    sharedNow.current?.changed();
    await load();
  }, [load]);

  return { lists, revision, error, loading, load, reload };
}

export interface RecordsWorkspaceProps {
  section: RecordSection;
  settings: InstituteSettings;
  isOwner: boolean;
  openCard: (student: Row) => void;
  /** Makes the main layout reload its own lists after a save. */
  onChange: () => Promise<unknown>;
  /** The section's own screen. */
  View: ComponentType<RecordsSectionProps>;
}

/** The frame of every records section: the lists it needs, the save wrapper and a load error with Retry. */
export function RecordsWorkspace({ section, settings, isOwner, openCard, onChange, View }: RecordsWorkspaceProps) {
  const translate = useTranslate();
  const { lists, revision, error, loading, load, reload } = useRecordLists(section);
  const [retrying, setRetrying] = useState(false);

  const save = useCallback<WorkspaceSave>(
    async (action, successText = 'Saved successfully.') => {
      try {
        await action();
      } catch (failure) {
        notify(error_text(failure, translate), true);
        return false;
      }
      try {
        await reload();
        await onChange();
        notify(translate(successText));
      } catch (failure) {
        notify(error_text(failure, translate), true);
      }
      return true;
    },
    [reload, onChange, translate],
  );

  const value = useMemo<RecordsValue>(
    () => ({ section, lists, revision, save, load, settings, isOwner, openCard }),
    [section, lists, revision, save, load, settings, isOwner, openCard],
  );

  return (
    <section className="page active academic-workspace">
      {loading ? (
        <p className="loading-line">{translate('Loading…')}</p>
      ) : (
        <InstituteCountryProvider country={settings.country ?? ''}>
          <Context.Provider value={value}>
            {error !== '' && (
              <div className="notice error workspace-load-error" role="alert">
                <span>{error}</span>
                <button
                  type="button"
                  className="secondary"
                  disabled={retrying}
                  onClick={async () => {
                    setRetrying(true);
                    await load().catch(() => undefined);
                    setRetrying(false);
                  }}
                >
                  {translate('Retry')}
                </button>
              </div>
            )}
            <View {...value} />
          </Context.Provider>
        </InstituteCountryProvider>
      )}
    </section>
  );
}
