import { useEffect, useMemo, useRef, useState } from "react";
import type { TextLayer, TextVariant } from "@/lib/types";

// Without a GPU the window paints each frame on the page's own thread, and a frame that redraws
// the stage's text (its soft shadow above all) or the rows costs more than the 12 ms between a
// fast typist's keys: the field would fall behind the keys. So while the keys come, only the
// field follows each one; the stage and the rows follow at their own pace.

// The rows follow once the typing pauses for this long.
const ROWS_SETTLE_MS = 250;
// The stage follows at most this often while the typing goes on, and at once after a pause.
const STAGE_PACE_MS = 150;

export type TextOf = (layer: TextLayer) => string;

const settled = () => ROWS_SETTLE_MS;
const paced = (sinceShown: number) => STAGE_PACE_MS - Math.max(0, sinceShown);

/** The rows' texts: they follow the layers' texts once the typing pauses. */
export function useSettledTexts(variants: TextVariant[]): TextOf {
  return useTextsShown(variants, settled);
}

/** The stage's texts: at once after a pause, and at most every STAGE_PACE_MS while typing goes on. */
export function usePacedTexts(variants: TextVariant[]): TextOf {
  return useTextsShown(variants, paced);
}

type LayerTexts = readonly (readonly [id: string, text: string])[];

function layerTexts(variants: TextVariant[]): LayerTexts {
  return variants.flatMap((v) => v.layers.map((l) => [l.id, l.text] as const));
}

function sameTexts(a: LayerTexts, b: LayerTexts): boolean {
  return a === b || (a.length === b.length && a.every(([id, text], i) => id === b[i][0] && text === b[i][1]));
}

/**
 * The layers' texts as last shown; a change is shown after waitMs(ms since the last change shown)
 * unless a newer change comes first, which asks again. A layer not shown yet shows its text at once.
 */
function useTextsShown(variants: TextVariant[], waitMs: (sinceShown: number) => number): TextOf {
  // The texts now, kept as the same list while only other fields of the layers change, so that
  // such a change does not restart the wait.
  const next = layerTexts(variants);
  const [current, setCurrent] = useState(next);
  if (!sameTexts(current, next)) setCurrent(next);
  const [shown, setShown] = useState(current);
  const shownAt = useRef(-Infinity);
  useEffect(() => {
    if (sameTexts(shown, current)) return;
    const show = () => {
      shownAt.current = performance.now();
      setShown(current);
    };
    const wait = waitMs(performance.now() - shownAt.current);
    if (wait <= 0) return show();
    const timer = setTimeout(show, wait);
    return () => clearTimeout(timer);
  }, [current, shown, waitMs]);
  const texts = useMemo(() => new Map<string, string>(shown), [shown]);
  return (layer) => texts.get(layer.id) ?? layer.text;
}
