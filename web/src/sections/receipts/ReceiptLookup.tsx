// The "Receipt lookup" tab of the collection desk: find a stored receipt by number, code or camera.

export function ReceiptLookup() {
  return <div className="receipt-lookup" />;
}
