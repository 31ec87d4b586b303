// What the page benchmarks share: the median of a step's runs, and the bridge calls of a step
// sent from the page itself as its floor.

export function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 === 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

// Runs in the page: the bridge calls of a step, sent as the page sends them (together, or one
// after the other when each needs the answer before); answers the milliseconds.
export async function bridgeFloor({ calls, sequential }) {
  const send = ([method, input]) => window.__QUILLSTEAD_INVOKE__('institute_call', { method, input: input ?? null });
  const started = performance.now();
  if (sequential) for (const call of calls) await send(call);
  else await Promise.all(calls.map(send));
  return performance.now() - started;
}
