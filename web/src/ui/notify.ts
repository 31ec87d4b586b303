/** Window event that carries a notice to the header's toasts. */
export const NOTIFICATION_EVENT = 'institute-notification';
/** Window event raised whenever a dialog joins or leaves the modal stack. */
export const MODAL_CHANGE_EVENT = 'institute-modal-change';

export interface NoticeDetail {
  id: string;
  message: string;
  error: boolean;
}

/** Raises a notice; the header of the main layout shows it. */
export function notify(message: string, error = false): void {
  const detail: NoticeDetail = { id: crypto.randomUUID(), message, error };
  window.dispatchEvent(new CustomEvent<NoticeDetail>(NOTIFICATION_EVENT, { detail }));
}
