import { useEffect, useId, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import { useTranslate } from '../../i18n';
import { RecordDialog } from '../../ui/dialogs';
import { ErrorLine, FormShell, form_record, type FormRecord } from '../../ui/forms';
import { tab_for_key } from '../../ui/tabKeys';

export interface FormSection {
  /** English title. */
  title: string;
  content: ReactNode;
}

export interface ExtraCheckResult {
  section: number;
  /** English message. */
  message: string;
}

export interface TabbedRecordFormProps {
  sections: readonly FormSection[];
  id: string;
  onSave: (values: FormRecord) => Promise<unknown> | unknown;
  /** English text of the submit button. */
  saveText: string;
  /** Labels (English) of the optional details the values leave empty. */
  missingOptional: (values: FormRecord) => string[];
  extraCheck?: (values: FormRecord) => ExtraCheckResult | null;
}

type Control = HTMLInputElement | HTMLSelectElement | HTMLTextAreaElement | HTMLButtonElement;

function is_control(element: Element): element is Control {
  return (
    element instanceof HTMLInputElement ||
    element instanceof HTMLSelectElement ||
    element instanceof HTMLTextAreaElement ||
    element instanceof HTMLButtonElement
  );
}

/**
 * A record form split into titled sections with a tab list and a footer. Submitting first
 * shows the section of the first invalid field, then the form's own check, and asks before
 * saving a record whose optional details are missing.
 */
export function TabbedRecordForm({ sections, id, onSave, saveText, missingOptional, extraCheck }: TabbedRecordFormProps) {
  const translate = useTranslate();
  const [selected, setSelected] = useState(0);
  const [message, setMessage] = useState('');
  const [question, setQuestion] = useState<{ labels: string[]; answer: (go: boolean) => void } | null>(null);
  const tabs = useRef<(HTMLButtonElement | null)[]>([]);
  const baseId = useId();
  const pending = useRef<((go: boolean) => void) | null>(null);

  // Leaving the screen while the question is open counts as "Keep editing".
  useEffect(
    () => () => {
      pending.current?.(false);
    },
    [],
  );

  const select = (index: number, focus = false) => {
    setSelected(index);
    if (focus) tabs.current[index]?.focus();
  };

  const check = (form: HTMLFormElement) => {
    setMessage('');
    const invalid = Array.from(form.elements).find(
      (element): element is Control => is_control(element) && element.willValidate && !element.checkValidity(),
    );
    if (invalid !== undefined) {
      const holder = invalid.closest<HTMLElement>('[data-form-section]');
      if (holder !== null) setSelected(Number(holder.dataset.formSection));
      requestAnimationFrame(() => {
        invalid.focus();
        invalid.reportValidity();
      });
      return false;
    }
    const extra = extraCheck?.(form_record(form)) ?? null;
    if (extra !== null) {
      setSelected(extra.section);
      setMessage(translate(extra.message));
      return false;
    }
    return true;
  };

  const save = async (values: FormRecord) => {
    const missing = missingOptional(values);
    if (missing.length > 0) {
      const go = await new Promise<boolean>((resolve) => {
        const answer = (choice: boolean) => {
          pending.current = null;
          setQuestion(null);
          resolve(choice);
        };
        pending.current = answer;
        setQuestion({ labels: missing, answer });
      });
      if (!go) return false;
    }
    return onSave(values);
  };

  const onTabKey = (event: KeyboardEvent<HTMLButtonElement>, index: number) => {
    const target = tab_for_key(event.key, index, sections.length);
    if (target === null) return;
    event.preventDefault();
    select(target, true);
  };

  const next = selected < sections.length - 1 ? sections[selected + 1] : null;

  return (
    <>
      <FormShell className="panel form tabbed-record-form" id={id} onSave={save} check={check}>
        <div className="record-form-tabs" role="tablist" aria-label={translate('Form sections')}>
          {sections.map((section, index) => (
            <button
              key={section.title}
              ref={(element) => {
                tabs.current[index] = element;
              }}
              type="button"
              role="tab"
              id={`${baseId}-tab-${index}`}
              aria-controls={`${baseId}-panel-${index}`}
              aria-selected={index === selected}
              tabIndex={index === selected ? 0 : -1}
              onClick={() => select(index)}
              onKeyDown={(event) => onTabKey(event, index)}
            >
              {translate(section.title)}
            </button>
          ))}
        </div>
        <ErrorLine message={message} />
        {sections.map((section, index) => (
          <div
            key={section.title}
            role="tabpanel"
            id={`${baseId}-panel-${index}`}
            aria-labelledby={`${baseId}-tab-${index}`}
            className="record-form-section"
            data-form-section={index}
            hidden={index !== selected}
            onChange={() => setMessage('')}
            onClick={() => setMessage('')}
          >
            {section.content}
          </div>
        ))}
        <div className="record-form-footer">
          <span className="record-form-position">
            {selected + 1} / {sections.length}
          </span>
          {selected > 0 && (
            <button type="button" className="secondary" onClick={() => select(selected - 1)}>
              {translate('Back')}
            </button>
          )}
          {next !== null && (
            <button type="button" className="secondary" onClick={() => select(selected + 1)}>
              {translate('Next')}: {translate(next.title)}
            </button>
          )}
          <button type="submit" className="primary">
            {translate(saveText)}
          </button>
        </div>
      </FormShell>
      {question !== null && (
        <RecordDialog title="Save without optional details?" className="optional-save-dialog" onClose={() => question.answer(false)}>
          <h3>{translate('Save without optional details?')}</h3>
          <p>{translate('Required details are complete. These optional details can be added later:')}</p>
          <ul>
            {question.labels.map((label) => (
              <li key={label}>{translate(label)}</li>
            ))}
          </ul>
          <div className="picker-footer">
            <button type="button" className="secondary" onClick={() => question.answer(false)}>
              {translate('Keep editing')}
            </button>
            {/* The Enter that sent the form, pressed again, goes on with the save it asked for. */}
            <button type="button" className="primary" data-initial-focus="" onClick={() => question.answer(true)}>
              {translate('Save for now')}
            </button>
          </div>
        </RecordDialog>
      )}
    </>
  );
}
