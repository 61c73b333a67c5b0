// What the window benchmarks share: the page's heartbeat through the host and percentiles.

/**
 * The page-side loop that asks the host for a quick answer every 20 ms while
 * `window.__beating` holds, pushing each beat's answer time and its wait past its due moment
 * onto the array named by `beats` (in wall-clock time, as `now()` of the page script gives it).
 */
export const heartbeat = (beats) => `
  (async () => {
    let due = now();
    while (window.__beating) {
      await new Promise((r) => setTimeout(r, Math.max(0, due - now())));
      await window.__MORVALE__.invoke("get_temp_output_dir");
      const answered = now();
      ${beats}.push({ at: answered, wait: answered - due });
      due = Math.max(due + 20, answered);
    }
  })();
`;

/** The p-th percentile of an ascending array (NaN when it is empty). */
export function percentile(sorted, p) {
  if (sorted.length === 0) return NaN;
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
}
