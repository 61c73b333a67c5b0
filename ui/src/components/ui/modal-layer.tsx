// What makes a surface modal, for the dialogs and the full-window overlay editor alike: while one
// is open everything else on the page is inert (no focus, no pointer, no keys), so Tab and Return
// can never reach a control the user cannot see; and when it closes the focus goes back to the
// control that opened it.
import { useLayoutEffect, useRef, useState, type FocusEvent, type ReactNode, type RefObject } from "react";
import { createPortal } from "react-dom";
import { FocusScope } from "@radix-ui/react-focus-scope";

export interface OpenLayer {
  layer: HTMLElement;
  /** The element that had the focus when the layer opened. */
  opener: HTMLElement | null;
  /** The open layer that held the opener, whose own opener stands in when this one is gone. */
  under: OpenLayer | null;
  /** The page's top-level elements this layer made inert. */
  inerted: Element[];
}

const openLayers: OpenLayer[] = [];
// The layer that closed in this same turn of the page, if any: a layer opened from a button of
// one that closes at once (no fade-out) finds no focused opener, and returns the focus through it.
let justClosed: OpenLayer | null = null;
// How many open layers hold each element inert: layers do not always close in the order they
// opened (the clip preview fades out after the overlay editor it opened is on top).
const holds = new Map<Element, number>();

function focusedElement(): HTMLElement | null {
  const el = document.activeElement;
  return el instanceof HTMLElement && el !== document.body ? el : null;
}

/** Makes everything on the page but layer inert, until the answer's close is called. */
export function openModalLayer(layer: HTMLElement): OpenLayer {
  const opener = focusedElement();
  const under = opener ? (openLayers.findLast((l) => l.layer.contains(opener)) ?? null) : justClosed;
  const inerted: Element[] = [];
  for (const el of document.body.children) {
    if (el === layer || !(el instanceof HTMLElement)) continue;
    const held = holds.get(el) ?? 0;
    if (held === 0 && el.hasAttribute("inert")) continue; // inert for a reason of its own
    holds.set(el, held + 1);
    el.setAttribute("inert", "");
    inerted.push(el);
  }
  const open: OpenLayer = { layer, opener, under, inerted };
  openLayers.push(open);
  return open;
}

export function closeModalLayer(open: OpenLayer) {
  const at = openLayers.indexOf(open);
  if (at < 0) return;
  openLayers.splice(at, 1);
  justClosed = open;
  setTimeout(() => {
    if (justClosed === open) justClosed = null;
  }, 0);
  for (const el of open.inerted) {
    const held = (holds.get(el) ?? 1) - 1;
    if (held > 0) {
      holds.set(el, held);
    } else {
      holds.delete(el);
      el.removeAttribute("inert");
    }
  }
}

/**
 * Where the focus goes back to when the layer has closed: its opener, or, when that has left the
 * page with a layer that closed meanwhile (the clip preview's "Text Overlays"), that layer's opener.
 */
export function returnTarget(open: OpenLayer | null): HTMLElement | null {
  for (let l = open; l; l = l.under) {
    const el = l.opener;
    if (el?.isConnected && !el.closest("[inert]")) return el;
  }
  return null;
}

/**
 * Holds the page inert behind layer for as long as the calling component is mounted; heldRef names
 * the open layer, for returnTarget once it has closed.
 */
export function useModalLayer(layer: HTMLElement, heldRef: RefObject<OpenLayer | null>) {
  // A layout effect: it sees the opener still focused, before the layer takes the focus.
  useLayoutEffect(() => {
    const open = openModalLayer(layer);
    heldRef.current = open;
    return () => closeModalLayer(open);
  }, [layer, heldRef]);
}

/**
 * A focus that lands outside the visible part of a scrolling panel is scrolled into view. The
 * focus primitive moves the focus without scrolling (on opening, and when Tab wraps round), so
 * without this the focused control can sit out of sight with no focus shown.
 */
export function keepFocusInView(event: FocusEvent<HTMLElement>) {
  const el = event.target;
  if (!(el instanceof HTMLElement) || !matchesFocusVisible(el)) return;
  el.scrollIntoView?.({ block: "nearest", inline: "nearest" });
}

function matchesFocusVisible(el: HTMLElement): boolean {
  try {
    return el.matches(":focus-visible");
  } catch {
    return true;
  }
}

/**
 * The layer above the page that a modal surface draws into: it joins the body when the surface
 * opens and moves to its end on each opening, so the surface opened last lies on top.
 */
export function usePortalLayer(open: boolean | undefined, slot: string): HTMLElement {
  const [layer] = useState(() => {
    const el = document.createElement("div");
    el.dataset.slot = slot;
    return el;
  });
  useLayoutEffect(() => {
    if (open !== false) document.body.appendChild(layer);
  }, [open, layer]);
  useLayoutEffect(() => () => layer.remove(), [layer]);
  return layer;
}

/**
 * A modal surface of its own above the page (the overlay editor): the focus moves into it when it
 * opens, Tab and Shift+Tab go round inside it, the page behind is inert, and when it closes the
 * focus goes back to its opener.
 */
export function ModalSurface({ className, children, ...rest }: { className?: string; children: ReactNode; "data-testid"?: string }) {
  const layer = usePortalLayer(true, "modal-surface");
  return createPortal(
    <ModalSurfaceBody layer={layer} className={className} {...rest}>
      {children}
    </ModalSurfaceBody>,
    layer,
  );
}

function ModalSurfaceBody({
  layer,
  children,
  ...rest
}: {
  layer: HTMLElement;
  className?: string;
  children: ReactNode;
  "data-testid"?: string;
}) {
  const open = useRef<OpenLayer | null>(null);
  useModalLayer(layer, open);
  return (
    <FocusScope
      asChild
      trapped
      loop
      onUnmountAutoFocus={(event) => {
        event.preventDefault();
        returnTarget(open.current)?.focus();
      }}
    >
      <div role="dialog" aria-modal="true" onFocus={keepFocusInView} {...rest}>
        {children}
      </div>
    </FocusScope>
  );
}
