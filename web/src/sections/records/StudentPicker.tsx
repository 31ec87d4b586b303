// The choice of one student from a long list (the fee desk's, the enrolment dialog's): the
// students given, in their order, as a list that can be narrowed by typing. Only the rows in view
// are drawn, so an institute of 100,000 students opens it as fast as one of ten; the names are
// lower-cased once per list, on the first search, and a keystroke is one pass over them.
import { useEffect, useId, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import type { Row } from '../../page/types';
import { useDerivedOnDemand } from '../../data/sharedLists';
import { useTranslate } from '../../i18n';
import { SearchField } from '../../ui/forms';
import './studentPicker.css';

/** Height of one row in pixels; the stylesheet gives the rows the same. */
const ROW = 34;
/** Rows the list shows at a time. */
const SHOWN = 7;
/** Rows drawn beyond each edge of the view, so a quick scroll shows no gap. */
const SPARE = 6;

function name_of(student: Row): string {
  return typeof student.name === 'string' ? student.name : '';
}

// The plain lower case, not the locale's: the page's languages case no letters differently, and
// in the real window the locale-aware form costs several times as much over a whole institute,
// which the fee desk and the enrolment dialog pay each time the list is read again.
function lowered_names(students: readonly Row[]): string[] {
  return students.map((student) => name_of(student).toLowerCase());
}

/** Positions in `students` of those whose name contains the trimmed text, ignoring case. */
export function matching_students(names: readonly string[], search: string): number[] | null {
  const wanted = search.trim().toLowerCase();
  if (wanted === '') return null;
  const found: number[] = [];
  for (let index = 0; index < names.length; index += 1) {
    if (names[index].includes(wanted)) found.push(index);
  }
  return found;
}

export interface StudentPickerProps {
  students: readonly Row[];
  /** The chosen student's id, or empty. */
  value: string;
  onChange: (student: Row | null) => void;
  /** The English text of the empty choice. */
  emptyLabel?: string;
  /** The English caption, which also names the list. */
  label?: string;
  /**
   * A form around the picker is not sent while no student is chosen: the search field carries
   * the refusal, so the browser stops the submit there and says so, as it does for a select.
   */
  required?: boolean;
}

export function StudentPicker({
  students,
  value,
  onChange,
  emptyLabel = 'Choose a student',
  label = 'Select student',
  required = false,
}: StudentPickerProps) {
  const translate = useTranslate();
  const id = useId();
  const [search, setSearch] = useState('');
  const [top, setTop] = useState(0);
  const [active, setActive] = useState(0);
  const [refused, setRefused] = useState(false);
  const list = useRef<HTMLDivElement>(null);
  const area = useRef<HTMLDivElement>(null);

  // The lower-cased names are made on the first search, not when the picker opens: most uses
  // scan a card or scroll, and the desk opens again after every saved change.
  const namesOf = useDerivedOnDemand(students, 'student-picker-names', lowered_names);
  const matching = (text: string) => (text.trim() === '' ? null : matching_students(namesOf(), text));
  const found = useMemo(() => matching(search), [namesOf, search]);
  // Row 0 is the empty choice; row n is the n-th match.
  const count = (found === null ? students.length : found.length) + 1;
  const studentAt = (row: number): Row => students[found === null ? row - 1 : found[row - 1]];
  const valueAt = (row: number): string => (row === 0 ? '' : String(studentAt(row).id));
  const activeRow = Math.min(active, count - 1);

  const first = Math.max(0, Math.floor(top / ROW) - SPARE);
  const last = Math.min(count, Math.ceil((top + ROW * SHOWN) / ROW) + SPARE);
  const rows: number[] = [];
  for (let row = first; row < last; row += 1) rows.push(row);

  const choose = (row: number) => {
    setActive(row);
    onChange(row === 0 ? null : studentAt(row));
  };

  const changeSearch = (text: string) => {
    setSearch(text);
    setActive(0);
    setTop(0);
    if (list.current !== null) list.current.scrollTop = 0;
  };

  // The row is kept in view: the list scrolls just far enough to show it.
  const scrollTo = (row: number) => {
    const view = list.current;
    if (view === null) return;
    if (row * ROW < view.scrollTop) view.scrollTop = row * ROW;
    else if ((row + 1) * ROW > view.scrollTop + view.clientHeight) view.scrollTop = (row + 1) * ROW - view.clientHeight;
    setTop(view.scrollTop);
  };

  // The active row follows the keys.
  const moveTo = (row: number) => {
    const next = Math.max(0, Math.min(count - 1, row));
    setActive(next);
    scrollTo(next);
  };

  // A student chosen from outside (a card scanned, a student just created) is brought into view,
  // past a search that hides it. Only a change of the choice or of the list looks for it, so
  // typing after a choice is left alone. The scroll waits for the drawing of the list it is in.
  const [reveal, setReveal] = useState<number | null>(null);
  const lastSearch = useRef(search);
  lastSearch.current = search;
  useEffect(() => {
    if (value === '') return;
    const position = students.findIndex((student) => String(student.id) === value);
    if (position < 0) return;
    const shown = matching(lastSearch.current);
    let row = shown === null ? position + 1 : shown.indexOf(position) + 1;
    if (row === 0) {
      setSearch('');
      row = position + 1;
    }
    setActive(row);
    setReveal(row);
  }, [value, students, namesOf]);
  useLayoutEffect(() => {
    if (reveal === null) return;
    setReveal(null);
    scrollTo(reveal);
  }, [reveal]);

  // The refusal lives on the search field, the one control of the picker a form checks.
  const searchField = () => area.current?.querySelector<HTMLInputElement>('input[type="search"]') ?? null;
  useEffect(() => {
    const field = searchField();
    if (field === null) return;
    field.setCustomValidity(required && value === '' ? translate(emptyLabel) : '');
    if (value !== '') setRefused(false);
  }, [required, value, emptyLabel, translate]);
  useEffect(() => {
    const field = searchField();
    if (field === null) return;
    const refuse = () => setRefused(true);
    field.addEventListener('invalid', refuse);
    return () => field.removeEventListener('invalid', refuse);
  }, []);

  const keys = (event: KeyboardEvent<HTMLDivElement>) => {
    const moves: Record<string, number> = {
      ArrowDown: activeRow + 1,
      ArrowUp: activeRow - 1,
      PageDown: activeRow + SHOWN,
      PageUp: activeRow - SHOWN,
      Home: 0,
      End: count - 1,
    };
    if (Object.hasOwn(moves, event.key)) {
      event.preventDefault();
      moveTo(moves[event.key]);
    } else if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      choose(activeRow);
    }
  };

  // Enter in the search field would send the form around the picker with whatever was chosen
  // before the search; the search is not a value of the form.
  const searchKeys = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key === 'Enter' && event.target instanceof HTMLInputElement) event.preventDefault();
  };

  return (
    <div
      ref={area}
      className={`field student-picker${refused && value === '' ? ' refused' : ''}`}
      onKeyDown={searchKeys}
    >
      <span className="field-caption" id={`${id}-caption`}>
        {translate(label)}
      </span>
      <SearchField label="Search" value={search} onChange={changeSearch} />
      <div
        ref={list}
        className="student-picker-list"
        role="listbox"
        tabIndex={0}
        aria-labelledby={`${id}-caption`}
        aria-required={required || undefined}
        aria-invalid={(refused && value === '') || undefined}
        aria-activedescendant={`${id}-row-${activeRow}`}
        style={{ height: ROW * Math.min(SHOWN, count) + 2 }}
        onScroll={(event) => setTop(event.currentTarget.scrollTop)}
        onKeyDown={keys}
      >
        <div className="student-picker-rows" style={{ height: count * ROW }}>
          {rows.map((row) => {
            const rowValue = valueAt(row);
            const chosen = rowValue === value;
            return (
              <div
                key={rowValue === '' ? '' : `${row}|${rowValue}`}
                id={`${id}-row-${row}`}
                role="option"
                aria-selected={chosen}
                aria-setsize={count}
                aria-posinset={row + 1}
                className={`student-picker-row${row === activeRow ? ' active' : ''}${chosen ? ' chosen' : ''}`}
                style={{ top: row * ROW, height: ROW }}
                onClick={() => choose(row)}
              >
                {row === 0 ? translate(emptyLabel) : name_of(studentAt(row))}
              </div>
            );
          })}
        </div>
      </div>
    </div>
  );
}
