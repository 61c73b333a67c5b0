// The one place that knows how the page reaches the host. The host injects `window.__MORVALE__`
// at document start (its message channel is `window.webkit.messageHandlers.morvale`); every
// other module goes through the typed wrappers of this folder.

export interface BridgeEvent {
  event: string;
  payload: unknown;
}

export interface MorvaleBridge {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, callback: (event: BridgeEvent) => void): () => void;
  convertFileSrc(path: string): string;
}

declare global {
  interface Window {
    __MORVALE__?: MorvaleBridge;
  }
}

export const BRIDGE_MISSING = "The Morvale window bridge is not available";

export function bridge(): MorvaleBridge | undefined {
  return typeof window === "undefined" ? undefined : window.__MORVALE__;
}

/** The text of a failure, as the host sends it (one string) or as anything else threw it. */
export function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  try {
    return JSON.stringify(error) ?? String(error);
  } catch {
    return String(error);
  }
}

/**
 * Sends one call and answers its value. A failure always rejects with one text, so callers
 * can show it unchanged whatever went wrong on the way.
 */
export async function call(cmd: string, args: Record<string, unknown> = {}): Promise<unknown> {
  const b = bridge();
  if (!b) throw BRIDGE_MISSING;
  try {
    return await b.invoke(cmd, args);
  } catch (error) {
    throw errorText(error);
  }
}
