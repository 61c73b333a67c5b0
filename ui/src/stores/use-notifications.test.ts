import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, renderHook, waitFor } from "@testing-library/react";
import { installFakeBridge, removeFakeBridge, type FakeBridge } from "@/test/fake-bridge";
import { notification } from "@/test/notifications";
import { NOTIFICATION_POLL_MS } from "@/lib/notifications";
import type { AppNotification } from "@/lib/types";
import { openNotificationLink, useNotifications } from "./use-notifications";

let bridge: FakeBridge;
beforeEach(() => {
  bridge = installFakeBridge({ dismiss_notification: null, "plugin:shell|open": null });
});
afterEach(() => {
  removeFakeBridge();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("useNotifications", () => {
  it("shows the first banner, then the next after a dismissal, and stores the dismissal", async () => {
    bridge.on("fetch_notifications", [notification("a"), notification("m", { display: "modal" }), notification("b")]);
    const { result } = renderHook(() => useNotifications());
    await waitFor(() => expect(result.current.banner?.id).toBe("a"));
    expect(result.current.modal?.id).toBe("m");
    act(() => result.current.dismiss("a"));
    expect(result.current.banner?.id).toBe("b");
    await waitFor(() => expect(bridge.callsOf("dismiss_notification")).toEqual([{ id: "a" }]));
  });

  it("keeps the notification gone when storing the dismissal fails", async () => {
    bridge.on("fetch_notifications", [notification("a")]);
    bridge.on("dismiss_notification", () => {
      throw "Failed to write notifications state: disk full";
    });
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    const { result } = renderHook(() => useNotifications());
    await waitFor(() => expect(result.current.banner?.id).toBe("a"));
    act(() => result.current.dismiss("a"));
    expect(result.current.banner).toBeNull();
    await waitFor(() =>
      expect(log).toHaveBeenCalledWith(
        "Failed to save notification dismissal:",
        "Failed to write notifications state: disk full",
      ),
    );
  });

  it("polls every six hours and keeps the list when a fetch fails", async () => {
    vi.useFakeTimers();
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    bridge.on("fetch_notifications", [notification("a")]);
    const { result } = renderHook(() => useNotifications());
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(result.current.banner?.id).toBe("a");

    bridge.on("fetch_notifications", () => {
      throw "network error: timed out";
    });
    await act(() => vi.advanceTimersByTimeAsync(NOTIFICATION_POLL_MS));
    expect(warn).toHaveBeenCalledWith("Notifications unavailable:", "network error: timed out");
    expect(result.current.banner?.id).toBe("a");

    bridge.on("fetch_notifications", [notification("c")]);
    await act(() => vi.advanceTimersByTimeAsync(NOTIFICATION_POLL_MS));
    expect(result.current.banner?.id).toBe("c");
    expect(bridge.callsOf("fetch_notifications")).toHaveLength(3);
  });

  it("drops an answer that arrives after the page has gone", async () => {
    let answer!: (list: AppNotification[]) => void;
    bridge.on("fetch_notifications", () => new Promise((resolve) => (answer = resolve)));
    const { result, unmount } = renderHook(() => useNotifications());
    await waitFor(() => expect(bridge.callsOf("fetch_notifications")).toHaveLength(1));
    unmount();
    await act(async () => answer([notification("late")]));
    expect(result.current.banner).toBeNull();
  });
});

describe("openNotificationLink", () => {
  it.each([
    ["https://example.com/news", 1],
    ["http://example.com/news", 0],
    ["file:///etc/passwd", 0],
  ])("%s opens %i time(s)", async (url, times) => {
    openNotificationLink(notification("a", { cta_url: url, cta_label: "Go" }));
    await Promise.resolve();
    expect(bridge.callsOf("plugin:shell|open")).toHaveLength(times);
  });
});
