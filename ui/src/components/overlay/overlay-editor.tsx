// The full-window editor of one clip's or one section's text-overlay
// variants. Every edit is handed to the project at once (onChange).
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { ArrowLeft, Copy, Plus, Trash2, Type } from "lucide-react";
import { Button } from "@/components/ui/button";
import { cn } from "@/lib/utils";
import { firstTextLine } from "@/lib/overlay";
import { plural } from "@/lib/format";
import {
  addLayer,
  addVariant,
  currentVariant,
  deleteLayer,
  deleteVariant,
  duplicateVariant,
  editorSummary,
  initialSelection,
  miniBarTop,
  miniTileWidth,
  patchLayer,
  selectedLayer,
  variantsCaption,
  type EditResult,
  type Selection,
} from "@/lib/overlay-editor";
import type { Clip, ScaleMode, Section, TextLayer, TextVariant } from "@/lib/types";
import { useRecentColors } from "@/stores/use-recent-colors";
import { LayerProperties } from "./layer-properties";
import { OverlayStage } from "./overlay-stage";

export type OverlaySubject = { kind: "clip"; clip: Clip } | { kind: "section"; section: Section };

export interface OverlayEditorProps {
  subject: OverlaySubject;
  targetWidth: number;
  targetHeight: number;
  scaleMode: ScaleMode;
  onChange: (variants: TextVariant[]) => void;
  onClose: () => void;
}

export function OverlayEditor({ subject, targetWidth, targetHeight, scaleMode, onChange, onClose }: OverlayEditorProps) {
  const variants = (subject.kind === "clip" ? subject.clip.text_variants : subject.section.text_variants) ?? [];
  const [selection, setSelection] = useState<Selection>(() => initialSelection(variants));
  const recent = useRecentColors();

  // Closed, the editor gives the focus back to the control that opened it, as a dialog does;
  // otherwise the focus falls to the page's body with the editor's buttons.
  useLayoutEffect(() => {
    const opener = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    return () => {
      if (opener?.isConnected && opener !== document.body) opener.focus();
    };
  }, []);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      // A popover or dialog that handled Escape itself marks the event.
      if (e.key === "Escape" && !e.defaultPrevented) onClose();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [onClose]);

  const apply = (result: EditResult | null) => {
    if (!result) return;
    onChange(result.variants);
    setSelection(result.selection);
  };

  const variant = currentVariant(variants, selection);
  const layer = selectedLayer(variant, selection);

  // The property groups get one callback for the editor's life (so a keystroke redraws only the
  // group it changed); it edits what is shown when it is called.
  const shown = useRef({ variants, variantId: variant?.id, layerId: layer?.id });
  useLayoutEffect(() => {
    shown.current = { variants, variantId: variant?.id, layerId: layer?.id };
  });
  const patchSelected = useCallback(
    (patch: Partial<TextLayer>) => {
      const { variants: list, variantId, layerId } = shown.current;
      if (variantId && layerId) onChange(patchLayer(list, variantId, layerId, patch));
    },
    [onChange],
  );
  const kind = subject.kind;
  const n = variants.length;
  const title = kind === "clip" ? subject.clip.display_name : subject.section.name;
  const tileWidth = miniTileWidth(targetWidth, targetHeight);
  const lineOf = useSettledFirstLines(variants);

  return (
    <div className="animate-mv-in fixed inset-0 z-40 flex flex-col bg-[#08080a]" data-testid="overlay-editor">
      <div className="flex h-[52px] shrink-0 items-center gap-3 border-b bg-bar px-4">
        <Button variant="outline" size="sm" onClick={onClose}>
          <ArrowLeft /> Back
        </Button>
        <div className="min-w-0">
          <div className="mv-eyebrow">{kind === "section" ? "Section Text Overlays" : "Text Overlays"}</div>
          <div className="truncate text-[13px] font-medium" title={title}>
            {title}
          </div>
        </div>
        <span className="ml-auto font-mono text-[11.5px] text-ink-3" data-testid="editor-summary">
          {editorSummary(kind, n)}
        </span>
        <Button size="sm" onClick={onClose}>
          Done
        </Button>
      </div>

      <div className="flex min-h-0 flex-1">
        <OverlayStage
          kind={kind}
          thumbnail={kind === "clip" ? subject.clip.thumbnail : undefined}
          targetWidth={targetWidth}
          targetHeight={targetHeight}
          scaleMode={scaleMode}
          variants={variants}
          variant={variant}
          selectedLayerId={layer?.id ?? null}
          onSelectLayer={(layerId) => setSelection((s) => ({ variantId: variant?.id ?? s.variantId, layerId }))}
          onChange={onChange}
        />

        <aside className="w-[352px] shrink-0 space-y-6 overflow-y-auto border-l bg-card/60 p-4">
          <section className="space-y-2">
            <div className="flex items-center justify-between">
              <span className="mv-eyebrow">Variants</span>
              <span className="font-mono text-[11px] text-ink-4">{variantsCaption(kind, n)}</span>
            </div>
            {n === 0 ? (
              <div className="flex items-center gap-3 rounded-lg border border-dashed p-3">
                <div className="flex h-11 w-14 items-center justify-center rounded-md bg-white/[0.04] font-mono text-[10px] text-ink-4">
                  RAW
                </div>
                <div>
                  <div className="text-[12.5px] text-ink-2">No overlays yet</div>
                  <div className="text-[11px] text-ink-5">
                    {kind === "section" ? "Clips render untouched" : "Clip renders once, untouched"}
                  </div>
                </div>
              </div>
            ) : (
              variants.map((v) => {
                const first = v.layers[0];
                const firstLine = first ? lineOf(first) : "";
                return (
                  <div
                    key={v.id}
                    role="button"
                    tabIndex={0}
                    data-testid="variant-row"
                    aria-current={v.id === variant?.id}
                    onClick={() => setSelection({ variantId: v.id, layerId: v.layers[0]?.id ?? null })}
                    onKeyDown={(e) => {
                      if (e.target === e.currentTarget && (e.key === "Enter" || e.key === " ")) {
                        e.preventDefault();
                        setSelection({ variantId: v.id, layerId: v.layers[0]?.id ?? null });
                      }
                    }}
                    className={cn(
                      "animate-mv-pop flex cursor-pointer items-center gap-2.5 rounded-lg border p-1.5",
                      v.id === variant?.id ? "border-primary/50 bg-primary/[0.07]" : "hover:bg-white/[0.04]",
                    )}
                  >
                    <div className="relative h-11 shrink-0 overflow-hidden rounded bg-black" style={{ width: tileWidth }}>
                      {v.layers.slice(0, 3).map((l) => (
                        <div
                          key={l.id}
                          className="absolute inset-x-1 h-[3px] rounded-full"
                          style={{ top: `${miniBarTop(l.y)}%`, background: l.color, opacity: l.opacity / 100 }}
                        />
                      ))}
                    </div>
                    <div className="min-w-0 flex-1">
                      <div className="truncate text-[12.5px]">{v.name}</div>
                      <div className="truncate text-[11px] text-ink-5">
                        {v.layers.length} layer{plural(v.layers.length)}
                        {first && ` · ${firstLine || "Empty"}`}
                      </div>
                    </div>
                    <Button
                      size="icon-xs"
                      variant="ghost"
                      title="Duplicate variant"
                      aria-label="Duplicate variant"
                      onClick={(e) => {
                        e.stopPropagation();
                        apply(duplicateVariant(variants, v.id));
                      }}
                    >
                      <Copy />
                    </Button>
                    <Button
                      size="icon-xs"
                      variant="ghost"
                      title="Delete variant"
                      aria-label="Delete variant"
                      onClick={(e) => {
                        e.stopPropagation();
                        apply(deleteVariant(variants, v.id, selection));
                      }}
                    >
                      <Trash2 />
                    </Button>
                  </div>
                );
              })
            )}
            <button
              type="button"
              onClick={() => apply(addVariant(variants))}
              className="flex w-full items-center justify-center gap-1.5 rounded-lg border border-dashed border-white/15 py-2 text-[12.5px] text-ink-3 hover:border-primary/50 hover:text-ink-2"
            >
              <Plus className="size-3.5" /> Add Text Variant
            </button>
          </section>

          {variant && (
            <section className="space-y-2">
              <div className="flex items-center justify-between">
                <span className="mv-eyebrow">Layers</span>
                <Button size="xs" variant="ghost" onClick={() => apply(addLayer(variants, selection))}>
                  <Plus /> Add layer
                </Button>
              </div>
              {variant.layers.length === 0 ? (
                <div className="text-[12px] text-ink-5">No layers · add one above</div>
              ) : (
                variant.layers.map((l) => (
                  <div
                    key={l.id}
                    role="button"
                    tabIndex={0}
                    data-testid="layer-row"
                    aria-current={l.id === layer?.id}
                    onClick={() => setSelection({ variantId: variant.id, layerId: l.id })}
                    onKeyDown={(e) => {
                      if (e.target === e.currentTarget && (e.key === "Enter" || e.key === " ")) {
                        e.preventDefault();
                        setSelection({ variantId: variant.id, layerId: l.id });
                      }
                    }}
                    className={cn(
                      "flex cursor-pointer items-center gap-2 rounded-md px-2 py-1.5 text-[12.5px]",
                      l.id === layer?.id ? "bg-primary/10 text-foreground" : "text-ink-3 hover:bg-white/[0.04]",
                    )}
                  >
                    <Type className="size-3.5 shrink-0" />
                    <span className="min-w-0 flex-1 truncate">{lineOf(l) || "Empty layer"}</span>
                    <Button
                      size="icon-xs"
                      variant="ghost"
                      title="Delete layer"
                      aria-label="Delete layer"
                      onClick={(e) => {
                        e.stopPropagation();
                        apply(deleteLayer(variants, selection, l.id));
                      }}
                    >
                      <Trash2 />
                    </Button>
                  </div>
                ))
              )}
            </section>
          )}

          <section>
            {variant && layer ? (
              <LayerProperties
                layer={layer}
                onPatch={patchSelected}
                recentColors={recent.recent}
                onRecordColor={recent.push}
              />
            ) : (
              <div className="rounded-lg border border-dashed p-4 text-center">
                <div className="text-[13px] text-ink-2">{variant ? "No layer selected" : "No text variants"}</div>
                {variant ? (
                  <div className="mt-1 text-[11.5px] text-ink-5">Pick a layer above to edit it</div>
                ) : kind === "section" ? (
                  <div className="mt-1 space-y-0.5 text-[11.5px] text-ink-5">
                    <div>Nothing is added to this section's clips.</div>
                    <div>Add a variant and every clip renders once per variant, on top of its own overlays.</div>
                  </div>
                ) : (
                  <div className="mt-1 space-y-0.5 text-[11.5px] text-ink-5">
                    <div>This clip renders once, untouched.</div>
                    <div>Add a variant and it renders once per variant instead.</div>
                  </div>
                )}
              </div>
            )}
          </section>
        </aside>
      </div>
    </div>
  );
}

// How long the rows' first lines wait for the typing to pause.
const ROW_LINES_SETTLE_MS = 250;

/**
 * The first line of each layer as the variant and layer rows show it: it follows the text once
 * the typing pauses. Without a GPU the window paints each frame on the page's own thread, and
 * rows that changed with every key made each key's frame slow enough for a fast typist to get
 * ahead of the field; the field and the stage still follow every key. A layer the rows have not
 * seen yet shows its text at once.
 */
function useSettledFirstLines(variants: TextVariant[]): (layer: TextLayer) => string {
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
