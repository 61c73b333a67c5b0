// Web and mail links go to the system's default handler through the host's
// shell plugin, not into the page's own window.
import { errorText, shell } from "@/platform";

export function openExternal(url: string): void {
  shell.openUrl(url).catch((e: unknown) => console.error("Failed to open link:", errorText(e)));
}
