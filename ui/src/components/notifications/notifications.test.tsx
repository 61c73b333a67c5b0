import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { installFakeBridge, removeFakeBridge, type FakeBridge } from "@/test/fake-bridge";
import { notification } from "@/test/notifications";
import type { AppNotification } from "@/lib/types";
import { NotificationBanner } from "./notification-banner";
import { NotificationDialog } from "./notification-dialog";

const note = (extra: Partial<AppNotification> = {}) =>
  notification("n1", { title: "New export options", body: "First line\n\n\nSecond line", kind: "update", ...extra });

let bridge: FakeBridge;
beforeEach(() => {
  bridge = installFakeBridge({ "plugin:shell|open": null });
});
afterEach(() => removeFakeBridge());

describe("NotificationBanner", () => {
  it("shows title and one-line body, and dismisses", async () => {
    const onDismiss = vi.fn();
    render(<NotificationBanner notification={note()} onDismiss={onDismiss} />);
    expect(screen.getByRole("status")).toHaveTextContent("New export options — First line Second line");
    expect(screen.queryByRole("button", { name: /Learn/ })).toBeNull();
    await userEvent.click(screen.getByRole("button", { name: "Dismiss" }));
    expect(onDismiss).toHaveBeenCalledWith("n1");
  });

  it("opens an https call to action and dismisses it", async () => {
    const onDismiss = vi.fn();
    render(
      <NotificationBanner notification={note({ cta_label: "Learn more", cta_url: "https://example.com/x" })} onDismiss={onDismiss} />,
    );
    await userEvent.click(screen.getByRole("button", { name: /Learn more/ }));
    await waitFor(() => expect(bridge.callsOf("plugin:shell|open")).toEqual([{ path: "https://example.com/x" }]));
    expect(onDismiss).toHaveBeenCalledWith("n1");
  });
});

describe("NotificationDialog", () => {
  it("shows the kind, paragraphs and Got it without a link", async () => {
    const onDismiss = vi.fn();
    render(<NotificationDialog notification={note({ display: "modal", kind: "promo", cta_label: "Go" })} onDismiss={onDismiss} />);
    expect(screen.getByText("News")).toBeInTheDocument();
    expect(screen.getByText("First line")).toBeInTheDocument();
    expect(screen.getByText("Second line")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Go" })).toBeNull();
    await userEvent.click(screen.getByRole("button", { name: "Got it" }));
    expect(onDismiss).toHaveBeenCalledWith("n1");
  });

  it("dismisses on Escape and offers Not now with a link", async () => {
    const onDismiss = vi.fn();
    render(
      <NotificationDialog
        notification={note({ display: "modal", cta_label: "Update", cta_url: "https://example.com/u" })}
        onDismiss={onDismiss}
      />,
    );
    expect(screen.getByRole("button", { name: "Not now" })).toBeInTheDocument();
    await userEvent.keyboard("{Escape}");
    expect(onDismiss).toHaveBeenCalledWith("n1");
  });
});
