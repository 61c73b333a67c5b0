// The cards of one column. Only the cards in the list's sight, and a few on either side, are in
// the page: a board of a thousand clips would otherwise lay out, paint and keep up to date a
// thousand cards for the dozen a column shows. Each card keeps its place in a list as tall as all
// of them, so the scroll bar, the wheel and the drag kit's scrolling see the whole list; a card
// comes into the page as it scrolls into sight. The keyboard walks every card (Tab and Shift+Tab
// bring the next one in), and the card being dragged or holding the focus stays in the page while
// it is out of sight.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type FocusEvent, type KeyboardEvent } from "react";
import { flushSync } from "react-dom";
import { useDndContext } from "@dnd-kit/core";
import type { Clip } from "@/lib/types";
import { visibleCards, CARD_HEIGHT, CARD_PITCH } from "@/lib/board";
import { ClipCard, type ClipCardProps } from "./clip-card";

type Handlers = Omit<ClipCardProps, "clip" | "appear">;

/** Cards drawn beyond each edge of the sight, so a wheel turn or a short drag finds them there. */
const OVERSCAN = 8;

// When the last Tab was pressed: a card that takes the focus from outside the list right after it
// is where the keyboard entered the list.
let tabPressedAt = Number.NEGATIVE_INFINITY;
let tabWatched = false;
// With Shift held, the window system names the key Left Tab, which reaches the page unnamed.
const isTab = (e: { key: string; code: string }) => e.key === "Tab" || e.code === "Tab";
function watchTab() {
  if (tabWatched) return;
  tabWatched = true;
  document.addEventListener("keydown", (e) => {
    if (isTab(e)) tabPressedAt = performance.now();
  }, true);
}

/** Scrolls the viewport by the least that shows the whole card whose top lies `top` below its own. */
function scrollIntoSight(viewport: HTMLElement, top: number) {
  if (top < 0) viewport.scrollTop += top;
  else if (top + CARD_HEIGHT > viewport.clientHeight) viewport.scrollTop += top + CARD_HEIGHT - viewport.clientHeight;
}

const buttonsOf = (card: Element | null) => [...(card?.querySelectorAll<HTMLElement>("button:not([disabled])") ?? [])];

export function ClipList({ clips, handlersOf }: { clips: Clip[]; handlersOf: (clipId: string) => Handlers }) {
  const listRef = useRef<HTMLDivElement>(null);
  // Where the list's sight lies, in the list's own pixels; until measured, a tall window's worth.
  const [sight, setSight] = useState({ top: 0, height: 1200 });
  const [focusedId, setFocusedId] = useState<string | null>(null);
  // Clips this list has held before: a card that comes into the page by scrolling is no new clip
  // and does not play the entrance animation.
  const [known] = useState(() => new Set<string>());
  const { active } = useDndContext();

  const viewportOf = (list: HTMLElement) => list.closest<HTMLElement>("[data-slot=scroll-area-viewport]");
  const measure = useCallback(() => {
    const list = listRef.current;
    const viewport = list && viewportOf(list);
    if (!list || !viewport) return;
    const top = viewport.getBoundingClientRect().top - list.getBoundingClientRect().top;
    setSight((s) => (s.top === top && s.height === viewport.clientHeight ? s : { top, height: viewport.clientHeight }));
  }, []);

  useLayoutEffect(() => {
    const list = listRef.current;
    const viewport = list && viewportOf(list);
    if (!viewport) return;
    watchTab();
    measure();
    viewport.addEventListener("scroll", measure, { passive: true });
    const resize = new ResizeObserver(measure);
    resize.observe(viewport);
    return () => {
      viewport.removeEventListener("scroll", measure);
      resize.disconnect();
    };
  }, [measure]);

  useEffect(() => {
    for (const clip of clips) known.add(clip.id);
  }, [clips, known]);

  /** Scrolls the card at index into sight, brings it into the page and focuses its first or last button. */
  const focusCard = (index: number, which: "first" | "last") => {
    const list = listRef.current;
    const viewport = list && viewportOf(list);
    if (!list || !viewport) return;
    scrollIntoSight(viewport, list.getBoundingClientRect().top - viewport.getBoundingClientRect().top + index * CARD_PITCH);
    flushSync(measure);
    const buttons = buttonsOf(list.querySelector(`[data-card-index="${index}"]`));
    (which === "first" ? buttons[0] : buttons.at(-1))?.focus();
  };

  const indexOf = (target: EventTarget | null) => {
    const card = target instanceof Element ? target.closest<HTMLElement>("[data-card-index]") : null;
    return card ? { card, index: Number(card.dataset.cardIndex) } : null;
  };

  // Tab on a card's last button (Shift+Tab on its first) goes to the next card even when that one
  // is not in the page yet.
  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    if (!isTab(e) || e.altKey || e.ctrlKey || e.metaKey) return;
    const at = indexOf(e.target);
    if (!at) return;
    const buttons = buttonsOf(at.card);
    if (e.target !== (e.shiftKey ? buttons[0] : buttons.at(-1))) return;
    const next = at.index + (e.shiftKey ? -1 : 1);
    if (next < 0 || next >= clips.length || e.currentTarget.querySelector(`[data-card-index="${next}"]`)) return;
    e.preventDefault();
    focusCard(next, e.shiftKey ? "last" : "first");
  };

  // The keyboard entering the list from above lands on the first card, from below on the last,
  // wherever the list is scrolled to.
  const onFocus = (e: FocusEvent<HTMLDivElement>) => {
    const at = indexOf(e.target);
    setFocusedId(at ? (clips[at.index]?.id ?? null) : null);
    const from = e.relatedTarget;
    if (!at || performance.now() - tabPressedAt > 100 || (from instanceof Node && e.currentTarget.contains(from))) return;
    const fromBelow = from instanceof Node && (e.currentTarget.compareDocumentPosition(from) & Node.DOCUMENT_POSITION_FOLLOWING) !== 0;
    const entry = fromBelow ? clips.length - 1 : 0;
    if (at.index !== entry) focusCard(entry, fromBelow ? "last" : "first");
  };
  const onBlur = (e: FocusEvent<HTMLDivElement>) => {
    if (!(e.relatedTarget instanceof Node && e.currentTarget.contains(e.relatedTarget))) setFocusedId(null);
  };

  const pinned = clips.flatMap((clip, i) => (clip.id === active?.id || clip.id === focusedId ? [i] : []));
  const shown = visibleCards(clips.length, sight, OVERSCAN, pinned);
  return (
    <div
      ref={listRef}
      className="relative"
      style={{ height: clips.length * CARD_PITCH - (CARD_PITCH - CARD_HEIGHT) }}
      onKeyDown={onKeyDown}
      onFocus={onFocus}
      onBlur={onBlur}
    >
      {shown.map((i) => {
        const clip = clips[i];
        return (
          <div key={clip.id} data-card-index={i} className="absolute inset-x-0" style={{ top: i * CARD_PITCH }}>
            <ClipCard clip={clip} appear={!known.has(clip.id)} {...handlersOf(clip.id)} />
          </div>
        );
      })}
    </div>
  );
}
