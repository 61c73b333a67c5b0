// How notifications from the maker's service are shown on the page.
import type { AppNotification } from "./types";

export type NotificationTone = "primary" | "destructive";

export interface NotificationKindStyle {
  eyebrow: string;
  icon: "megaphone" | "sparkles" | "warning";
  tone: NotificationTone;
}

export const NOTIFICATION_KINDS: Record<"info" | "update" | "warning", NotificationKindStyle> = {
  info: { eyebrow: "News", icon: "megaphone", tone: "primary" },
  update: { eyebrow: "Update", icon: "sparkles", tone: "primary" },
  warning: { eyebrow: "Heads up", icon: "warning", tone: "destructive" },
};

/** Any kind the page does not know is shown as "info". */
export function notificationKind(kind: string): NotificationKindStyle {
  return kind === "update" || kind === "warning" ? NOTIFICATION_KINDS[kind] : NOTIFICATION_KINDS.info;
}

/** Poll interval of the notifications service: six hours. */
export const NOTIFICATION_POLL_MS = 6 * 60 * 60 * 1000;

export function firstBanner(list: AppNotification[]): AppNotification | null {
  return list.find((n) => n.display !== "modal") ?? null;
}

export function firstModal(list: AppNotification[]): AppNotification | null {
  return list.find((n) => n.display === "modal") ?? null;
}

/** The body on one line for the banner: runs of white space become one blank. */
export function bannerBody(body: string): string {
  return body.replace(/\s+/g, " ").trim();
}

export function bannerTooltip(n: AppNotification): string {
  return n.body ? `${n.title} — ${n.body}` : n.title;
}

/** The dialog's paragraphs: split at blank lines, trimmed, empty ones dropped. */
export function bodyParagraphs(body: string): string[] {
  return body
    .split(/\n\s*\n/)
    .map((p) => p.trim())
    .filter((p) => p !== "");
}

/** Only https links of a notification are ever handed to the system. */
export function isOpenableLink(url: string | null | undefined): url is string {
  return typeof url === "string" && url.startsWith("https://");
}

/** A call-to-action button needs both its label and its link. */
export function hasCallToAction(n: AppNotification): boolean {
  return Boolean(n.cta_url) && Boolean(n.cta_label);
}
