import { ExternalLink } from "lucide-react";
import { Button } from "@/components/ui/button";
import { DialogHeading } from "@/components/dialog-heading";
import { Dialog, DialogBody, DialogContent, DialogFooter } from "@/components/ui/dialog";
import { bodyParagraphs, hasCallToAction, notificationKind } from "@/lib/notifications";
import type { AppNotification } from "@/lib/types";
import { openNotificationLink } from "@/stores/use-notifications";
import { KindIcon } from "./kind-icon";

export interface NotificationDialogProps {
  notification: AppNotification | null;
  onDismiss: (id: string) => void;
}

export function NotificationDialog({ notification, onDismiss }: NotificationDialogProps) {
  const style = notification ? notificationKind(notification.kind) : null;
  const paragraphs = notification ? bodyParagraphs(notification.body) : [];
  return (
    <Dialog
      open={notification !== null}
      onOpenChange={(open) => {
        // Escape, the backdrop and the close button dismiss it too.
        if (!open && notification) onDismiss(notification.id);
      }}
    >
      {notification && style && (
        <DialogContent className="max-w-[440px]">
          <DialogHeading
            eyebrow={style.eyebrow}
            icon={<KindIcon style={style} size={16} />}
            title={notification.title}
            // A notice without a body is described by its title, to screen readers alone.
            description={paragraphs.length === 0 ? notification.title : null}
            descriptionHidden
          />
          {paragraphs.length > 0 && (
            <DialogBody className="space-y-3 text-[13px] leading-relaxed text-ink-2">
              {paragraphs.map((p, i) => (
                <p key={i} className="whitespace-pre-line">
                  {p}
                </p>
              ))}
            </DialogBody>
          )}
          <DialogFooter>
            <Button size="sm" variant="ghost" onClick={() => onDismiss(notification.id)}>
              {notification.cta_url ? "Not now" : "Got it"}
            </Button>
            {hasCallToAction(notification) && (
              <Button
                onClick={() => {
                  openNotificationLink(notification);
                  onDismiss(notification.id);
                }}
              >
                {notification.cta_label} <ExternalLink />
              </Button>
            )}
          </DialogFooter>
        </DialogContent>
      )}
    </Dialog>
  );
}
