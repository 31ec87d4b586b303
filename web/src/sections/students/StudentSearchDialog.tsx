import { useEffect, useMemo, useState } from 'react';
import type { Row } from '../../page/types';
import { useTranslate } from '../../i18n';
import { Popup } from '../../ui/dialogs';
import { ErrorLine, SearchField } from '../../ui/forms';
import { useDerivedOnDemand } from '../../data/sharedLists';
import { useRecordLists } from '../records/RecordsWorkspace';
import { StudentDetailsDialog } from './StudentDetailsDialog';
import { is_active, search_students, student_search_texts, text_of } from './studentLogic';
import './students.css';

/**
 * "Search students": every student by name, id or card code, opening the details dialog over
 * the search. It loads the full record lists itself, so it works from any section.
 */
export function StudentSearchDialog({ isOwner, onClose }: { isOwner: boolean; onClose: () => void }) {
  const translate = useTranslate();
  const { lists, loading, error } = useRecordLists('all');
  const [search, setSearch] = useState('');
  const [chosen, setChosen] = useState<Row | null>(null);
  // The search texts are made at the first typed letter: the dialog opens on the first students.
  const textsOf = useDerivedOnDemand(lists.students, 'student-search-texts', student_search_texts);
  const matches = useMemo(() => search_students(lists.students, search, 50, textsOf), [lists.students, search, textsOf]);
  // Showing the dialog gives the focus to its first control, the close button; the search field
  // takes it once the dialog is open, so a name typed after the shortcut lands in it.
  useEffect(() => {
    document.querySelector<HTMLInputElement>('.student-search-dialog input[type="search"]')?.focus();
  }, []);
  return (
    <Popup title="Search students" className="student-search-dialog" onClose={onClose}>
      <SearchField label="Search students" placeholder="Name, ID, or card code" value={search} onChange={setSearch} />
      {loading ? (
        <p className="loading-line">{translate('Loading…')}</p>
      ) : (
        <>
          <ErrorLine message={error} />
          <div className="student-search-results">
            {matches.map((student) => (
              <button key={text_of(student.id)} type="button" className="student-search-result" onClick={() => setChosen(student)}>
                <strong>{text_of(student.name)}</strong>
                <span>
                  {text_of(student.id)} · {translate(is_active(student) ? 'Active' : 'Inactive')}
                </span>
              </button>
            ))}
          </div>
        </>
      )}
      {chosen !== null && (
        <StudentDetailsDialog student={chosen} lists={lists} isOwner={isOwner} onClose={() => setChosen(null)} />
      )}
    </Popup>
  );
}
