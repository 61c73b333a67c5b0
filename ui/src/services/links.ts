// Web and mail links go to the system's default handler through the host's shell plugin, not
// into the page's own window. Nobody waits for the answer, so a failure only reaches the console.
import { errorText, shell } from "@/platform";

export function openLink(url: string, failure = "Failed to open link:"): void {
  shell.openUrl(url).catch((e: unknown) => console.error(failure, errorText(e)));
}
