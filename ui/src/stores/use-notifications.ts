// In-app notifications from the maker's service: fetched at start and every
// six hours, kept until dismissed.
import { useCallback, useEffect, useState } from "react";
import { errorText, invoke } from "@/platform";
import { openLink } from "@/services/links";
import { NOTIFICATION_POLL_MS, firstBanner, firstModal, isOpenableLink } from "@/lib/notifications";
import type { AppNotification } from "@/lib/types";

export interface NotificationsStore {
  banner: AppNotification | null;
  modal: AppNotification | null;
  dismiss: (id: string) => void;
}

export function useNotifications(): NotificationsStore {
  const [list, setList] = useState<AppNotification[]>([]);

  useEffect(() => {
    let alive = true;
    const fetchAll = () => {
      invoke("fetch_notifications").then(
        (answer) => {
          if (alive && Array.isArray(answer)) setList(answer);
        },
        (e: unknown) => {
          if (alive) console.warn("Notifications unavailable:", errorText(e));
        },
      );
    };
    fetchAll();
    const timer = setInterval(fetchAll, NOTIFICATION_POLL_MS);
    return () => {
      alive = false;
      clearInterval(timer);
    };
  }, []);

  const dismiss = useCallback((id: string) => {
    setList((current) => current.filter((n) => n.id !== id));
    invoke("dismiss_notification", { id }).catch((e: unknown) =>
      console.error("Failed to save notification dismissal:", errorText(e)),
    );
  }, []);

  return { banner: firstBanner(list), modal: firstModal(list), dismiss };
}

/** Opens a notification's call to action; only https links reach the system. */
export function openNotificationLink(notification: AppNotification): void {
  const url = notification.cta_url;
  if (!isOpenableLink(url)) return;
  openLink(url, "Failed to open notification link:");
}
