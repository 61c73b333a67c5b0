// jsdom lays nothing out: this gives the board's columns and cards the boxes a real board has, so
// the drag kit finds its targets as it does in the window. Columns are 300 px wide and 14 px
// apart and as high as their content: a 60 px header, cards of 50 px every 56 px (an empty list
// takes one card's room) and a 50 px footer. What follows the pointer is measured where its
// original stands.
import { fireEvent } from "@testing-library/react";
import { vi } from "vitest";

const COLUMN = "[data-testid=section-column]";
const CARD = "[data-testid=clip-card]";

function box(x: number, y: number, width: number, height: number): DOMRect {
  return { x, y, width, height, left: x, top: y, right: x + width, bottom: y + height, toJSON: () => ({}) } as DOMRect;
}

/** The original of a dragged picture: the card or column showing the same name. */
function originalOf(el: Element): Element | null {
  const dragged =
    el.closest("[data-testid=dragged-clip-card], [data-testid=dragged-section-column]") ??
    el.querySelector("[data-testid=dragged-clip-card], [data-testid=dragged-section-column]");
  if (!dragged) return null;
  if (dragged.getAttribute("data-testid") === "dragged-clip-card") {
    const title = dragged.querySelector("[title]:not(button)")!.getAttribute("title");
    return [...document.querySelectorAll(CARD)].find((c) => c.querySelector(`[title="${title}"]`)) ?? null;
  }
  const name = dragged.querySelector("[title='Rename section']")!.textContent;
  return [...document.querySelectorAll(COLUMN)].find((c) => c.querySelector("[title='Rename section']")!.textContent === name) ?? null;
}

export function boardRectOf(el: Element): DOMRect {
  const original = originalOf(el);
  if (original) return boardRectOf(original);
  const column = el.closest(COLUMN);
  if (!column) return box(0, 0, 1200, 800);
  const x = [...document.querySelectorAll(COLUMN)].indexOf(column) * 314;
  const cards = [...column.querySelectorAll(CARD)];
  const card = el.closest(CARD);
  if (card) return box(x, 60 + cards.indexOf(card) * 56, 300, 50);
  return box(x, 0, 300, 60 + Math.max(cards.length, 1) * 56 + 50);
}

/** Lays the board out as above until the test's mocks are restored. */
export function layOutBoard() {
  vi.spyOn(Element.prototype, "getBoundingClientRect").mockImplementation(function (this: Element) {
    return boardRectOf(this);
  });
}

/** A pointer drag of a grip: pressed at from, past the 8 px that start a drag, released at to. */
export async function dragGrip(grip: Element, from: { x: number; y: number }, to: { x: number; y: number }) {
  fireEvent.pointerDown(grip, { button: 0, isPrimary: true, clientX: from.x, clientY: from.y });
  fireEvent.pointerMove(document, { clientX: from.x + 10, clientY: from.y });
  fireEvent.pointerMove(document, { clientX: to.x, clientY: to.y });
  fireEvent.pointerUp(document, { clientX: to.x, clientY: to.y });
  // The drag library swallows every click for 50 ms after a drop (the click that ends a drag
  // must not press what lies under it); a person's next click comes later than that.
  await new Promise((settle) => setTimeout(settle, 100));
}
