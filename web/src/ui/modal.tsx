import {
  createContext,
  useCallback,
  useContext,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useSyncExternalStore,
  type ReactNode,
} from 'react';
import { createPortal } from 'react-dom';
import { focus_dialog_start, keep_focus_in, wrap_tab } from './dialogFocus';
import { MODAL_CHANGE_EVENT } from './notify';

interface SavedPage {
  scrollX: number;
  scrollY: number;
  rootOverflow: string;
  bodyPaddingRight: string;
  bodyPosition: string;
  bodyTop: string;
  bodyLeft: string;
  bodyWidth: string;
}

export interface ModalStack {
  /** Shows a dialog as the new topmost one; the first one locks the page's scroll. */
  push(dialog: HTMLDialogElement): void;
  /** Takes a dialog off the stack; the last one unlocks the page and scrolls back. */
  remove(dialog: HTMLDialogElement): void;
  topmost(): HTMLDialogElement | null;
}

function lock_page(): SavedPage {
  const root = document.documentElement;
  const body = document.body;
  const saved: SavedPage = {
    scrollX: window.scrollX,
    scrollY: window.scrollY,
    rootOverflow: root.style.overflow,
    bodyPaddingRight: body.style.paddingRight,
    bodyPosition: body.style.position,
    bodyTop: body.style.top,
    bodyLeft: body.style.left,
    bodyWidth: body.style.width,
  };
  // The scroll bar vanishes with the overflow; padding keeps the content where it was.
  const scrollBar = window.innerWidth - root.clientWidth;
  const padding = Number.parseFloat(getComputedStyle(body).paddingRight) || 0;
  root.style.overflow = 'hidden';
  body.style.paddingRight = `${padding + scrollBar}px`;
  body.style.position = 'fixed';
  body.style.top = `${-saved.scrollY}px`;
  body.style.left = `${-saved.scrollX}px`;
  body.style.width = '100%';
  return saved;
}

function unlock_page(saved: SavedPage): void {
  const root = document.documentElement;
  const body = document.body;
  root.style.overflow = saved.rootOverflow;
  body.style.paddingRight = saved.bodyPaddingRight;
  body.style.position = saved.bodyPosition;
  body.style.top = saved.bodyTop;
  body.style.left = saved.bodyLeft;
  body.style.width = saved.bodyWidth;
  window.scrollTo(saved.scrollX, saved.scrollY);
}

const Context = createContext<ModalStack | null>(null);

/** Holds the page's stack of open modal dialogs; the page root provides it once. */
export function ModalStackProvider({ children }: { children: ReactNode }) {
  const stack = useRef<HTMLDialogElement[]>([]);
  const saved = useRef<SavedPage | null>(null);
  const watches = useRef(new Map<HTMLDialogElement, ReturnType<typeof keep_focus_in>>());
  const value = useMemo<ModalStack>(
    () => ({
      push(dialog) {
        if (stack.current.length === 0) saved.current = lock_page();
        stack.current = [...stack.current.filter((d) => d !== dialog), dialog];
        if (!dialog.open) dialog.showModal();
        if (!watches.current.has(dialog)) {
          watches.current.set(dialog, keep_focus_in(dialog, () => stack.current.at(-1) === dialog));
        }
        focus_dialog_start(dialog);
        window.dispatchEvent(new Event(MODAL_CHANGE_EVENT));
      },
      remove(dialog) {
        if (!stack.current.includes(dialog)) return;
        stack.current = stack.current.filter((d) => d !== dialog);
        watches.current.get(dialog)?.stop();
        watches.current.delete(dialog);
        if (dialog.open) dialog.close();
        // The dialog underneath takes the focus back where it was (what opened this one takes it
        // again just after, when it is still there).
        const below = stack.current.at(-1);
        if (below !== undefined) watches.current.get(below)?.check();
        if (stack.current.length === 0 && saved.current !== null) {
          unlock_page(saved.current);
          saved.current = null;
        }
        window.dispatchEvent(new Event(MODAL_CHANGE_EVENT));
      },
      topmost() {
        return stack.current.at(-1) ?? null;
      },
    }),
    [],
  );
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => wrap_tab(event, stack.current.at(-1) ?? null);
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, []);
  return <Context.Provider value={value}>{children}</Context.Provider>;
}

export function useModalStack(): ModalStack {
  const stack = useContext(Context);
  if (stack === null) throw new Error('The modal stack is missing from the page root.');
  return stack;
}

export interface ModalDialogProps {
  className: string;
  /** Accessible name, already translated. */
  label: string;
  /** Escape asks this; the screen decides whether the dialog goes away. */
  onCancel?: () => void;
  /** Where the dialog is placed; the end of the document body when absent. */
  container?: Element | null;
  id?: string;
  children: ReactNode;
}

/**
 * A modal dialog on the page's stack: it remembers what had the focus when it opened and
 * gives the focus back when it goes away.
 */
export function ModalDialog({ className, label, onCancel, container, id, children }: ModalDialogProps) {
  const stack = useModalStack();
  const ref = useRef<HTMLDialogElement>(null);
  const cancel = useRef(onCancel);
  cancel.current = onCancel;

  useLayoutEffect(() => {
    const dialog = ref.current;
    if (dialog === null) return undefined;
    const opener = document.activeElement;
    let mounted = true;
    const onCancelEvent = (event: Event) => {
      if (event.target !== dialog) return;
      event.preventDefault();
      cancel.current?.();
    };
    // The browser may close a dialog on a repeated Escape without a cancelable event; the
    // dialog stays until the screen removes it, so it is shown again and the screen asked.
    const onCloseEvent = (event: Event) => {
      if (event.target !== dialog || !mounted || dialog.open) return;
      dialog.showModal();
      cancel.current?.();
    };
    dialog.addEventListener('cancel', onCancelEvent);
    dialog.addEventListener('close', onCloseEvent);
    stack.push(dialog);
    return () => {
      mounted = false;
      dialog.removeEventListener('cancel', onCancelEvent);
      dialog.removeEventListener('close', onCloseEvent);
      stack.remove(dialog);
      if (opener instanceof HTMLElement && opener.isConnected) opener.focus({ preventScroll: true });
    };
  }, [stack]);

  return createPortal(
    <dialog ref={ref} className={className} aria-label={label} id={id}>
      {children}
    </dialog>,
    container ?? document.body,
  );
}

/** The topmost open dialog, followed through the modal-change event. */
export function useTopmostDialog(): HTMLDialogElement | null {
  const stack = useModalStack();
  const subscribe = useCallback((changed: () => void) => {
    window.addEventListener(MODAL_CHANGE_EVENT, changed);
    return () => window.removeEventListener(MODAL_CHANGE_EVENT, changed);
  }, []);
  return useSyncExternalStore(subscribe, () => stack.topmost());
}
