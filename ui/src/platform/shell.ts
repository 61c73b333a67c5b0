import { call } from "./bridge";

/** Hands an http, https or mailto address to the system's default handler. */
export async function openUrl(url: string): Promise<void> {
  await call("plugin:shell|open", { path: url });
}
