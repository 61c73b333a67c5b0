// A notification as the server sends it, for tests: an info banner titled "Title <id>" with no
// body, link or date, and the fields a test cares about given.
import type { AppNotification } from "@/lib/types";

export function notification(id: string, extra: Partial<AppNotification> = {}): AppNotification {
  return {
    id,
    title: `Title ${id}`,
    body: "",
    kind: "info",
    display: "banner",
    cta_label: null,
    cta_url: null,
    date: null,
    ...extra,
  };
}
