import type { ReactNode } from 'react';
import { useTranslate } from '../i18n';
import { ModalDialog } from './modal';

/** The cross that closes a popup or an editor inside one. */
export function CloseButton({ onClick }: { onClick: () => void }) {
  const translate = useTranslate();
  return (
    <button type="button" className="popup-close" aria-label={translate('Close')} title={translate('Close')} onClick={onClick}>
      <svg viewBox="0 0 24 24" width="16" height="16" aria-hidden="true" fill="none" stroke="currentColor" strokeWidth="1.8" strokeLinecap="round">
        <path d="m6 6 12 12M18 6 6 18" />
      </svg>
    </button>
  );
}

export interface RecordDialogProps {
  /** English title; translated as the dialog's accessible name. */
  title: string;
  className?: string;
  /** Runs on Escape and on the close button; the screen decides whether to close. */
  onClose: () => void;
  container?: Element | null;
  id?: string;
  children: ReactNode;
}

/** A modal dialog for editing a record, placed at the end of the body unless given a container. */
export function RecordDialog({ title, className = '', onClose, container, id, children }: RecordDialogProps) {
  const translate = useTranslate();
  return (
    <ModalDialog
      className={`record-editor-dialog${className ? ` ${className}` : ''}`}
      label={translate(title)}
      onCancel={onClose}
      container={container}
      id={id}
    >
      {children}
    </ModalDialog>
  );
}

/** The heading row of a popup or panel: a level-3 title and the close button. */
export function HeadingRow({ title, onClose }: { title: string; onClose?: () => void }) {
  return (
    <div className="table-heading">
      <h3>{title}</h3>
      {onClose !== undefined && <CloseButton onClick={onClose} />}
    </div>
  );
}

/** A record dialog that opens with its translated title and a close button. */
export function Popup({ title, className, onClose, container, id, children }: RecordDialogProps) {
  const translate = useTranslate();
  return (
    <RecordDialog title={title} className={`popup${className ? ` ${className}` : ''}`} onClose={onClose} container={container} id={id}>
      <HeadingRow title={translate(title)} onClose={onClose} />
      {children}
    </RecordDialog>
  );
}

export interface EditorSectionProps {
  title: string;
  /** With a close action the heading row offers a way out. */
  onClose?: () => void;
  /** Inside a popup the way out is the close button, elsewhere a "Cancel" text button. */
  inPopup?: boolean;
  className?: string;
  children: ReactNode;
}

export function EditorSection({ title, onClose, inPopup = false, className = '', children }: EditorSectionProps) {
  const translate = useTranslate();
  return (
    <section className={`editor-section${className ? ` ${className}` : ''}`}>
      <div className="table-heading">
        <h3>{translate(title)}</h3>
        {onClose !== undefined &&
          (inPopup ? (
            <CloseButton onClick={onClose} />
          ) : (
            <button type="button" className="text-button" onClick={onClose}>
              {translate('Cancel')}
            </button>
          ))}
      </div>
      {children}
    </section>
  );
}

/** The modal panel of the date and time pickers; Escape closes it. */
export function PickerPanel({ label, onClose, children }: { label: string; onClose: () => void; children: ReactNode }) {
  return (
    <ModalDialog className="datetime-panel" label={label} onCancel={onClose}>
      <HeadingRow title={label} onClose={onClose} />
      {children}
    </ModalDialog>
  );
}
