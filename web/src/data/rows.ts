/** A member of a row the native side sent, as text: a text as it is, any other value written out, a missing one empty. */
export function text_of(value: unknown): string {
  return typeof value === 'string' ? value : value === null || value === undefined ? '' : String(value);
}
