// The page's one queue for the back-end's tool runs: every probe and thumbnail of clips goes
// through it, so loading a project of thousands of clips keeps only a few ffprobe and ffmpeg runs
// going, and what the user asks for meanwhile (clips added, the demo) goes before the rest.
import { createTaskQueue } from "@/lib/task-queue";

/** How many clips are probed and thumbnailed at once. */
export const MEDIA_RUNS_AT_ONCE = 3;

export const mediaQueue = createTaskQueue(MEDIA_RUNS_AT_ONCE);
