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
