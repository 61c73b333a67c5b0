import { useEffect, useMemo, useState } from "react";
import { firstTextLine } from "@/lib/overlay";
import type { TextLayer, TextVariant } from "@/lib/types";

// How long the rows' first lines wait for the typing to pause.
const ROW_LINES_SETTLE_MS = 250;

/**
 * The first line of each layer as the variant and layer rows show it: it follows the text once
 * the typing pauses. Without a GPU the window paints each frame on the page's own thread, and
 * rows that changed with every key made each key's frame slow enough for a fast typist to get
 * ahead of the field; the field and the stage still follow every key. A layer the rows have not
 * seen yet shows its text at once.
 */
export function useSettledFirstLines(variants: TextVariant[]): (layer: TextLayer) => string {
  const current = JSON.stringify(variants.flatMap((v) => v.layers.map((l) => [l.id, firstTextLine(l.text)])));
  const [settled, setSettled] = useState(current);
  useEffect(() => {
    if (settled === current) return;
    const timer = setTimeout(() => setSettled(current), ROW_LINES_SETTLE_MS);
    return () => clearTimeout(timer);
  }, [current, settled]);
  const lines = useMemo(() => new Map<string, string>(JSON.parse(settled) as [string, string][]), [settled]);
  return (layer) => lines.get(layer.id) ?? firstTextLine(layer.text);
}
