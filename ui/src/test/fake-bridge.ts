// A stand-in for the host bridge, installed where the page meets the host
// (window.__MORVALE__), so stores and components run unchanged in tests.
import type { BridgeEvent, MorvaleBridge } from "@/platform/bridge";

export type Answer = (args: Record<string, unknown>) => unknown;

export interface FakeBridge {
  calls: { cmd: string; args: Record<string, unknown> }[];
  /** Sets the answer of a command (a value, or a function of the arguments that may throw). */
  on: (cmd: string, answer: Answer | unknown) => void;
  emit: (event: string, payload: unknown) => void;
  callsOf: (cmd: string) => Record<string, unknown>[];
  listenerCount: (event: string) => number;
}

/** Installs a fake bridge; a command without an answer rejects with a text naming it. */
export function installFakeBridge(answers: Record<string, Answer | unknown> = {}): FakeBridge {
  const table = new Map<string, Answer | unknown>(Object.entries(answers));
  const listeners = new Map<string, Set<(e: BridgeEvent) => void>>();
  const calls: FakeBridge["calls"] = [];
  const bridge: MorvaleBridge = {
    invoke: async (cmd, args = {}) => {
      calls.push({ cmd, args });
      if (!table.has(cmd)) throw `no answer for ${cmd}`;
      const answer = table.get(cmd);
      return typeof answer === "function" ? (answer as Answer)(args) : answer;
    },
    listen: (event, cb) => {
      const set = listeners.get(event) ?? new Set();
      set.add(cb);
      listeners.set(event, set);
      return () => set.delete(cb);
    },
    convertFileSrc: (p) => `asset://local${p}`,
  };
  window.__MORVALE__ = bridge;
  return {
    calls,
    on: (cmd, answer) => table.set(cmd, answer),
    emit: (event, payload) => listeners.get(event)?.forEach((cb) => cb({ event, payload })),
    callsOf: (cmd) => calls.filter((c) => c.cmd === cmd).map((c) => c.args),
    listenerCount: (event) => listeners.get(event)?.size ?? 0,
  };
}

export function removeFakeBridge(): void {
  delete window.__MORVALE__;
}
