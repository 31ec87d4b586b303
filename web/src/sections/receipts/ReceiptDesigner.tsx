// The receipt designer inside the settings: a working copy with a live preview, saved as a new
// version.

export function ReceiptDesigner() {
  return null;
}
