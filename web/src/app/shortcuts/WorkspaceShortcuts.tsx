// The main layout's key listener, the shortcut help and the student search it opens. A shortcut
// that leads to a section remembers what to do there and does it once the section has drawn.
import { lazy, Suspense, useEffect, useState } from 'react';
import { useDisplayPreferences, useTranslate } from '../../i18n';
import { Popup } from '../../ui/dialogs';
import { SearchField } from '../../ui/forms';
import { SHORTCUT_HELP_EVENT } from '../Header';
import { usePage } from '../../page/pageContext';
import { SHORTCUTS, is_apple, shortcut_for, shortcut_keys, shortcut_matches, type ShortcutId } from './shortcutList';
import './shortcuts.css';

const StudentSearchDialog = lazy(() =>
  import('../../sections/students/StudentSearchDialog').then((m) => ({ default: m.StudentSearchDialog })),
);

type Pending = { id: Exclude<ShortcutId, 'search' | 'help'>; section: 'students' | 'attendance' | 'fees' };

const TARGET_SECTION: Record<Pending['id'], Pending['section']> = {
  student: 'students',
  attendance: 'attendance',
  fees: 'fees',
};

/** Finds the pending target's element and acts on it; true once done. */
function reach_target(id: Pending['id']): boolean {
  if (id === 'student') {
    const button = document.querySelector<HTMLElement>('[data-add-student]');
    button?.click();
    return button !== null;
  }
  const selector = id === 'fees' ? '[data-scan-input]' : '#check-in-form input[name="code"], input[name="cardCode"]';
  const field = document.querySelector<HTMLElement>(selector);
  field?.focus();
  return field !== null;
}

export function ShortcutHelp({ onClose }: { onClose: () => void }) {
  const translate = useTranslate();
  const [filter, setFilter] = useState('');
  const apple = is_apple();
  // The dialog gives the focus to its first button as it opens; the search field takes it after.
  useEffect(() => {
    document.querySelector<HTMLInputElement>('.shortcut-help input[type="search"]')?.focus();
  }, []);
  const rows = SHORTCUTS.filter((shortcut) =>
    shortcut_matches(filter, translate(shortcut.label), translate(shortcut.description), shortcut.keys),
  );
  return (
    <Popup title="Keyboard shortcuts" className="shortcut-help" onClose={onClose}>
      <SearchField label="Search shortcuts" value={filter} onChange={setFilter} />
      <ul className="shortcut-list">
        {rows.map((shortcut) => (
          <li key={shortcut.id}>
            <span className="shortcut-text">
              <strong>{translate(shortcut.label)}</strong>
              <span>{translate(shortcut.description)}</span>
            </span>
            <kbd>{shortcut_keys(shortcut, apple)}</kbd>
          </li>
        ))}
        {filter === '' && (
          <>
            <li>
              <span className="shortcut-text">
                <strong>{translate('Close topmost popup')}</strong>
              </span>
              <kbd>Esc</kbd>
            </li>
            <li>
              <span className="shortcut-text">
                <strong>{translate('Resolve card in scan field')}</strong>
              </span>
              <kbd>Enter</kbd>
            </li>
          </>
        )}
      </ul>
      <p className="shortcut-note">{translate('Scanning never confirms a payment. Review and confirm each payment.')}</p>
    </Popup>
  );
}

export function WorkspaceShortcuts() {
  const page = usePage();
  const { section, openSection, isOwner } = page;
  const { preferences } = useDisplayPreferences();
  const enabled = preferences.shortcuts;
  const [help, setHelp] = useState(0);
  const [search, setSearch] = useState(false);
  const [pending, setPending] = useState<Pending | null>(null);

  useEffect(() => {
    // A fresh key makes the help open with an empty filter each time.
    const open = () => setHelp((count) => count + 1);
    window.addEventListener(SHORTCUT_HELP_EVENT, open);
    return () => window.removeEventListener(SHORTCUT_HELP_EVENT, open);
  }, []);

  useEffect(() => {
    if (!enabled) return undefined;
    const press = (event: KeyboardEvent) => {
      if (document.querySelector('dialog[open]') !== null) return;
      const shortcut = shortcut_for(event);
      if (shortcut === undefined) return;
      event.preventDefault();
      if (shortcut.id === 'help') setHelp((count) => count + 1);
      else if (shortcut.id === 'search') setSearch(true);
      else {
        const target = TARGET_SECTION[shortcut.id];
        // Kept unsaved work in the current section keeps the user there, with nothing to do.
        if (openSection(target)) setPending({ id: shortcut.id, section: target });
      }
    };
    window.addEventListener('keydown', press);
    return () => window.removeEventListener('keydown', press);
  }, [enabled, openSection]);

  useEffect(() => {
    if (pending === null) return undefined;
    if (section !== pending.section) {
      setPending(null);
      return undefined;
    }
    if (reach_target(pending.id)) {
      setPending(null);
      return undefined;
    }
    // The section draws in steps (its chunk, then its lists); look again after each change.
    const observer = new MutationObserver(() => {
      if (reach_target(pending.id)) {
        observer.disconnect();
        setPending(null);
      }
    });
    observer.observe(document.body, { childList: true, subtree: true, attributes: true });
    return () => observer.disconnect();
  }, [pending, section]);

  return (
    <>
      {help > 0 && <ShortcutHelp key={help} onClose={() => setHelp(0)} />}
      {search && (
        <Suspense fallback={null}>
          <StudentSearchDialog isOwner={isOwner} onClose={() => setSearch(false)} />
        </Suspense>
      )}
    </>
  );
}
