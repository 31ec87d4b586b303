import { useRef, useState } from 'react';
import type { Row } from '../../page/types';
import { useTranslate } from '../../i18n';
import { ErrorLine } from '../../ui/forms';
import { OptionalMark } from '../../ui/pickers';
import { ProofControls } from '../../uploads/ProofControls';
import { MOST_QUALIFICATIONS, empty_qualification, proof_name, type QualificationInput } from './teacherLogic';

export interface QualificationsEditorProps {
  rows: readonly QualificationInput[];
  onChange: (rows: QualificationInput[]) => void;
  /** The stored teacher, for the names of stored proofs. */
  teacher: Row | null;
}

/**
 * Up to five qualifications, each with an optional PDF proof. The fields carry no form names:
 * the values live in the list, and the form's own check still covers their limits.
 */
export function QualificationsEditor({ rows, onChange, teacher }: QualificationsEditorProps) {
  const translate = useTranslate();
  const [error, setError] = useState('');
  // Stable keys for the blocks, so removing one keeps the others' focus and file inputs.
  const keys = useRef<number[]>([]);
  const nextKey = useRef(0);
  while (keys.current.length < rows.length) keys.current.push(nextKey.current++);
  keys.current.length = rows.length;
  const thisYear = new Date().getFullYear();

  const update = (index: number, patch: Partial<QualificationInput>) =>
    onChange(rows.map((row, at) => (at === index ? { ...row, ...patch } : row)));

  const remove = (index: number) => {
    keys.current.splice(index, 1);
    onChange(rows.filter((_, at) => at !== index));
  };

  return (
    <fieldset className="qualifications">
      <legend>
        {translate('Qualifications')}
        <OptionalMark />
      </legend>
      {rows.map((row, index) => (
        <div key={keys.current[index]} className="qualification-row">
          <label className="field">
            <span className="field-caption">{translate('Qualification title')}</span>
            <input type="text" maxLength={200} value={row.title} onChange={(event) => update(index, { title: event.target.value })} />
          </label>
          <label className="field">
            <span className="field-caption">{translate('Awarding institution')}</span>
            <input
              type="text"
              maxLength={200}
              value={row.institution}
              onChange={(event) => update(index, { institution: event.target.value })}
            />
          </label>
          <label className="field">
            <span className="field-caption">{translate('Completion year')}</span>
            <input
              type="number"
              min={1900}
              max={thisYear}
              step={1}
              value={row.year === null ? '' : String(row.year)}
              onChange={(event) => {
                const typed = event.target.value;
                update(index, { year: typed === '' || !Number.isFinite(Number(typed)) ? null : Number(typed) });
              }}
            />
          </label>
          <label className="field qualification-notes">
            <span className="field-caption">{translate('Notes')}</span>
            <textarea rows={2} maxLength={2000} value={row.notes} onChange={(event) => update(index, { notes: event.target.value })} />
          </label>
          <ProofControls
            value={row}
            storedName={proof_name(teacher, row.proofId)}
            onChange={(proof) => update(index, proof)}
            onError={setError}
          />
          <button type="button" className="text-button remove-qualification" onClick={() => remove(index)}>
            {translate('Remove qualification')}
          </button>
        </div>
      ))}
      <div className="qualifications-footer">
        <button
          type="button"
          className="secondary"
          disabled={rows.length >= MOST_QUALIFICATIONS}
          onClick={() => onChange([...rows, empty_qualification()])}
        >
          {translate('Add qualification')}
        </button>
        <p className="attachment-hint">{translate('Up to five PDFs · maximum 10 MB each')}</p>
      </div>
      <ErrorLine message={error} />
    </fieldset>
  );
}
