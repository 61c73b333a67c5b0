import { AlertTriangle, Megaphone, Sparkles } from "lucide-react";
import { cn } from "@/lib/utils";
import type { NotificationKindStyle } from "@/lib/notifications";

const ICONS = { megaphone: Megaphone, sparkles: Sparkles, warning: AlertTriangle };

export function toneText(style: NotificationKindStyle): string {
  return style.tone === "destructive" ? "text-destructive" : "text-primary";
}

export function KindIcon({ style, size }: { style: NotificationKindStyle; size: number }) {
  const Icon = ICONS[style.icon];
  return <Icon className={cn("shrink-0", toneText(style))} style={{ width: size, height: size }} aria-hidden />;
}
