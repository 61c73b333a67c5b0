// The page's one queue for the back-end's tool runs: every probe and thumbnail of clips goes
// through it, so loading a project of thousands of clips keeps only so many asked at once, and
// what the user asks for meanwhile (clips added, the demo) goes before the rest.
import { createTaskQueue, mediaRunsAtOnce } from "@/lib/task-queue";

export const mediaQueue = createTaskQueue(
  mediaRunsAtOnce(typeof navigator === "undefined" ? undefined : navigator.hardwareConcurrency),
);
