// A queue that runs asynchronous jobs at most `limit` at a time: the page asks the back-end for
// probes and thumbnails through it, so a project of thousands of clips keeps only a few tool
// runs going and the rest of the page's calls find the back-end free.

export interface TaskQueue {
  /**
   * Runs job once fewer than the limit are running, and settles as it does. Urgent jobs (what
   * the user just asked for) start before every waiting job that is not; among their own kind,
   * jobs start in the order they were queued.
   */
  run<T>(job: () => Promise<T>, options?: { urgent?: boolean }): Promise<T>;
  /** How many jobs are running and how many wait. */
  readonly running: number;
  readonly waiting: number;
}

export function createTaskQueue(limit: number): TaskQueue {
  if (!Number.isInteger(limit) || limit < 1) throw new RangeError(`a queue runs at least one job at a time, not ${limit}`);
  let running = 0;
  const urgent: Array<() => void> = [];
  const later: Array<() => void> = [];

  function startNext() {
    while (running < limit) {
      const start = urgent.shift() ?? later.shift();
      if (!start) return;
      start();
    }
  }

  function run<T>(job: () => Promise<T>, options: { urgent?: boolean } = {}): Promise<T> {
    return new Promise<T>((resolve, reject) => {
      const start = () => {
        running += 1;
        let settled: Promise<T>;
        try {
          settled = job();
        } catch (error) {
          settled = Promise.reject(error);
        }
        settled.then(resolve, reject).finally(() => {
          running -= 1;
          startNext();
        });
      };
      (options.urgent ? urgent : later).push(start);
      startNext();
    });
  }

  return {
    run,
    get running() {
      return running;
    },
    get waiting() {
      return urgent.length + later.length;
    },
  };
}

/**
 * How many clips the page has probed and thumbnailed at once on a machine of this many
 * processors (unknown: two): four times as many. The back-end runs its tools on half of them and
 * makes the thumbnails that wait together in one run (a tool's start costs more than a picture),
 * so it needs several times more asked than it runs; more would only make what the user asks for
 * next wait behind them.
 */
export function mediaRunsAtOnce(processors: number | undefined): number {
  const known = processors !== undefined && Number.isInteger(processors) && processors > 0 ? processors : 2;
  return Math.min(32, Math.max(3, 4 * known));
}
