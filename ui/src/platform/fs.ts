import { call } from "./bridge";

/** Whether a file exists; rejects for a path outside the host's file-system scope. */
export async function exists(path: string): Promise<boolean> {
  return (await call("plugin:fs|exists", { path })) === true;
}
