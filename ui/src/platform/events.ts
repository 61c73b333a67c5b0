import { BRIDGE_MISSING, bridge } from "./bridge";
import type { GenerateResult, GenerationProgress } from "@/lib/types";

/** The two events the back-end broadcasts; the page listens to nothing else. */
export interface EventMap {
  "generation-progress": GenerationProgress;
  "generation-complete": GenerateResult;
}

export type EventName = keyof EventMap;

export interface PageEvent<E extends EventName> {
  event: E;
  payload: EventMap[E];
}

export type UnlistenFn = () => void;

/** Subscribes to an event; the answer unsubscribes (calling it twice is harmless). */
export async function listen<E extends EventName>(
  event: E,
  handler: (event: PageEvent<E>) => void,
): Promise<UnlistenFn> {
  const b = bridge();
  if (!b) throw BRIDGE_MISSING;
  const stop = b.listen(event, (e) => handler(e as PageEvent<E>));
  let active = true;
  return () => {
    if (!active) return;
    active = false;
    stop();
  };
}
