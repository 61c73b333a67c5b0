import { describe, expect, it } from "vitest";
import { createTaskQueue, mediaRunsAtOnce } from "./task-queue";

/** A job the test finishes itself, recording when it started. */
function steered(name: string, started: string[]) {
  let finish!: (ok: boolean) => void;
  const done = new Promise<string>((resolve, reject) => {
    finish = (ok) => (ok ? resolve(name) : reject(new Error(`${name} failed`)));
  });
  return {
    job: () => {
      started.push(name);
      return done;
    },
    finish,
  };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

describe("a task queue", () => {
  it.each([
    // limit, jobs (name; "!" marks an urgent one), the order they finish in, the start order, the most at once
    [1, ["a", "b", "c"], ["a", "b", "c"], ["a", "b", "c"], 1],
    [2, ["a", "b", "c", "d", "e"], ["b", "a", "c", "d", "e"], ["a", "b", "c", "d", "e"], 2],
    [3, ["a", "b", "c", "d", "e", "f", "g"], ["c", "b", "a", "f", "e", "d", "g"], ["a", "b", "c", "d", "e", "f", "g"], 3],
    [2, ["a", "b", "c", "d", "!u", "!v"], ["a", "b", "u", "v", "c", "d"], ["a", "b", "u", "v", "c", "d"], 2],
    [8, ["a", "b"], ["b", "a"], ["a", "b"], 2],
  ] as const)("with a limit of %i runs %j, finished as %j, in the order %j, %i at most", async (limit, names, finishOrder, startOrder, most) => {
    const queue = createTaskQueue(limit);
    const started: string[] = [];
    const jobs = new Map(names.map((n) => [n.replace("!", ""), steered(n.replace("!", ""), started)]));
    let highest = 0;
    const results = names.map((n) => queue.run(jobs.get(n.replace("!", ""))!.job, { urgent: n.startsWith("!") }));
    for (const name of finishOrder) {
      await settle();
      highest = Math.max(highest, queue.running);
      expect(queue.running + queue.waiting).toBeLessThanOrEqual(names.length);
      expect(started).toContain(name);
      jobs.get(name)!.finish(true);
    }
    expect(await Promise.all(results)).toEqual(names.map((n) => n.replace("!", "")));
    expect(started).toEqual(startOrder);
    expect(highest).toBe(most);
    expect([queue.running, queue.waiting]).toEqual([0, 0]);
  });

  it.each([
    ["rejects", (name: string) => Promise.reject(new Error(`${name} failed`))],
    [
      "throws before it answers",
      (name: string) => {
        throw new Error(`${name} failed`);
      },
    ],
  ])("passes on the failure of a job that %s and frees its place", async (_kind, failing) => {
    const queue = createTaskQueue(1);
    const first = queue.run(() => failing("first"));
    const second = queue.run(() => Promise.resolve("second"));
    await expect(first).rejects.toThrow("first failed");
    await expect(second).resolves.toBe("second");
    expect([queue.running, queue.waiting]).toEqual([0, 0]);
  });

  it.each([0, -1, 1.5, Number.NaN])("refuses a limit of %d", (limit) => {
    expect(() => createTaskQueue(limit)).toThrow(RangeError);
  });
});

describe("the media queue's limit", () => {
  it.each([
    // processors as the page reports them, clips at once
    [8, 32],
    [4, 16],
    [2, 8],
    [1, 4],
    [64, 32],
    [undefined, 8],
    [0, 8],
    [2.5, 8],
  ] as const)("on %s processors is %i", (processors, limit) => {
    expect(mediaRunsAtOnce(processors)).toBe(limit);
  });
});
