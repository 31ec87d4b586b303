// The receipt dialog: a stored receipt drawn on A4 or an 80 mm roll, printed natively. Opened
// after a payment, from the payment history and from a receipt found by look-up.
import type { Row } from '../../app/types';

export interface ReceiptDialogProps {
  /** The stored receipt object as the native side answers it. */
  receipt: Row;
  onClose: () => void;
}

export function ReceiptDialog(_props: ReceiptDialogProps) {
  return null;
}
