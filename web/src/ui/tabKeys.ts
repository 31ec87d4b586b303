/**
 * The tab a key moves to in a row of COUNT tabs from the one at INDEX: the arrows go round the
 * ends, Home and End go to them; null for any other key, which the row leaves to the browser.
 */
export function tab_for_key(key: string, index: number, count: number): number | null {
  const last = count - 1;
  const moves: Record<string, number> = {
    ArrowRight: index === last ? 0 : index + 1,
    ArrowLeft: index === 0 ? last : index - 1,
    Home: 0,
    End: last,
  };
  return Object.hasOwn(moves, key) ? moves[key] : null;
}
