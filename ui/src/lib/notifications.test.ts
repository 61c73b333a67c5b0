import { describe, expect, it } from "vitest";
import {
  bannerBody,
  bannerTooltip,
  bodyParagraphs,
  firstBanner,
  firstModal,
  hasCallToAction,
  isOpenableLink,
  notificationKind,
} from "./notifications";
import { notification } from "@/test/notifications";

describe("choosing what to show", () => {
  const list = [notification("a"), notification("m", { display: "modal" }), notification("b", { display: "toast" })];
  it("offers the first banner and the first modal", () => {
    expect(firstBanner(list)?.id).toBe("a");
    expect(firstModal(list)?.id).toBe("m");
    expect(firstBanner(list.slice(1))?.id).toBe("b");
    expect(firstModal([notification("x")])).toBeNull();
  });
});

describe("kinds", () => {
  it.each([
    ["info", "News"],
    ["update", "Update"],
    ["warning", "Heads up"],
    ["promo", "News"],
  ])("%s → %s", (kind, eyebrow) => {
    expect(notificationKind(kind).eyebrow).toBe(eyebrow);
  });
});

describe("body texts", () => {
  const body = "First line\n\n\nSecond   line\nstill second";
  it("joins the body on one line for the banner", () => {
    expect(bannerBody(body)).toBe("First line Second line still second");
    expect(bannerTooltip(notification("a", { body: "x" }))).toBe("Title a — x");
    expect(bannerTooltip(notification("a"))).toBe("Title a");
  });

  it("splits the dialog's paragraphs at blank lines", () => {
    expect(bodyParagraphs(body)).toEqual(["First line", "Second   line\nstill second"]);
    expect(bodyParagraphs("  \n \n ")).toEqual([]);
    expect(bodyParagraphs("one\n \t\ntwo")).toEqual(["one", "two"]);
  });
});

describe("links", () => {
  it.each([
    ["https://example.com/x", true],
    ["http://example.com", false],
    ["javascript:alert(1)", false],
    [null, false],
  ])("%j openable: %j", (url, expected) => {
    expect(isOpenableLink(url)).toBe(expected);
  });

  it("needs both label and link for a call to action", () => {
    expect(hasCallToAction(notification("a", { cta_label: "Go" }))).toBe(false);
    expect(hasCallToAction(notification("a", { cta_label: "Go", cta_url: "https://x" }))).toBe(true);
  });
});
