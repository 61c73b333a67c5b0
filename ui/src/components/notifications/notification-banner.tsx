import { ExternalLink, X } from "lucide-react";
import { Button } from "@/components/ui/button";
import { cn } from "@/lib/utils";
import { bannerBody, bannerTooltip, hasCallToAction, notificationKind } from "@/lib/notifications";
import type { AppNotification } from "@/lib/types";
import { openNotificationLink } from "@/stores/use-notifications";
import { KindIcon, toneText } from "./kind-icon";

export interface NotificationBannerProps {
  notification: AppNotification | null;
  onDismiss: (id: string) => void;
}

export function NotificationBanner({ notification, onDismiss }: NotificationBannerProps) {
  if (!notification) return null;
  const style = notificationKind(notification.kind);
  const body = bannerBody(notification.body);
  return (
    <div
      role="status"
      className={cn(
        "animate-mv-in flex h-9 shrink-0 items-center gap-2.5 border-b px-4 text-[12.5px]",
        style.tone === "destructive" ? "border-destructive/20 bg-destructive/[0.08]" : "border-primary/[0.18] bg-primary/[0.07]",
      )}
    >
      <KindIcon style={style} size={14} />
      <div className="min-w-0 flex-1 truncate" title={bannerTooltip(notification)}>
        <span className={cn("font-medium", toneText(style))}>{notification.title}</span>
        {body && <span className="text-ink-4"> — {body}</span>}
      </div>
      {hasCallToAction(notification) && (
        <Button
          size="xs"
          variant="ghost"
          className={toneText(style)}
          onClick={() => {
            openNotificationLink(notification);
            onDismiss(notification.id);
          }}
        >
          {notification.cta_label} <ExternalLink />
        </Button>
      )}
      <Button size="icon-xs" variant="ghost" title="Dismiss" aria-label="Dismiss" onClick={() => onDismiss(notification.id)}>
        <X />
      </Button>
    </div>
  );
}
