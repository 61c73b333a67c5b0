// The full-window editor of one clip's or one section's text-overlay
// variants. Every edit is handed to the project at once (onChange).
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { ArrowLeft } from "lucide-react";
import { Button } from "@/components/ui/button";
import { ModalSurface } from "@/components/ui/modal-layer";
import {
  currentVariant,
  editorSummary,
  initialSelection,
  miniTileWidth,
  patchLayer,
  selectedLayer,
  type EditResult,
  type Selection,
  type SubjectKind,
} from "@/lib/overlay-editor";
import type { Clip, ScaleMode, Section, TextLayer, TextVariant } from "@/lib/types";
import { usePacedTexts, useSettledTexts } from "@/hooks/use-shown-texts";
import { firstTextLine } from "@/lib/overlay";
import { useRecentColors } from "@/stores/use-recent-colors";
import { LayerList } from "./layer-list";
import { LayerProperties } from "./layer-properties";
import { OverlayStage } from "./overlay-stage";
import { VariantList } from "./variant-list";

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
  useEscapeCloses(onClose);
  const apply = (result: EditResult | null) => {
    if (!result) return;
    onChange(result.variants);
    setSelection(result.selection);
  };
  const variant = currentVariant(variants, selection);
  const layer = selectedLayer(variant, selection);
  const patchSelected = usePatchShown(variants, variant?.id, layer?.id, onChange);
  const rowText = useSettledTexts(variants);
  const lineOf = (l: TextLayer) => firstTextLine(rowText(l));
  const stageText = usePacedTexts(variants);
  const kind = subject.kind;

  return (
    <ModalSurface
      className="animate-mv-in fixed inset-0 z-40 flex flex-col bg-[#08080a] outline-none"
      data-testid="overlay-editor"
    >
      <EditorBar
        kind={kind}
        title={kind === "clip" ? subject.clip.display_name : subject.section.name}
        count={variants.length}
        onClose={onClose}
      />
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
          textOf={stageText}
        />
        <aside className="w-[352px] shrink-0 space-y-6 overflow-y-auto border-l bg-card/60 p-4">
          <VariantList
            kind={kind}
            variants={variants}
            currentId={variant?.id ?? null}
            selection={selection}
            tileWidth={miniTileWidth(targetWidth, targetHeight)}
            lineOf={lineOf}
            onSelect={setSelection}
            onEdit={apply}
          />
          {variant && (
            <LayerList
              variants={variants}
              variant={variant}
              selection={selection}
              currentId={layer?.id ?? null}
              lineOf={lineOf}
              onSelect={setSelection}
              onEdit={apply}
            />
          )}
          <section>
            {layer ? (
              <LayerProperties
                layer={layer}
                onPatch={patchSelected}
                recentColors={recent.recent}
                onRecordColor={recent.push}
              />
            ) : (
              <NoLayerNotice kind={kind} hasVariant={variant !== null} />
            )}
          </section>
        </aside>
      </div>
    </ModalSurface>
  );
}

/** Escape closes the editor, unless a popover or dialog over it took that Escape for itself. */
function useEscapeCloses(onClose: () => void) {
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      // A popover or dialog that handled Escape itself marks the event.
      if (e.key === "Escape" && !e.defaultPrevented) onClose();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [onClose]);
}

/**
 * The property groups get one callback for the editor's life (so a keystroke redraws only the
 * group it changed); it edits what is shown when it is called.
 */
function usePatchShown(
  variants: TextVariant[],
  variantId: string | undefined,
  layerId: string | undefined,
  onChange: (variants: TextVariant[]) => void,
) {
  const shown = useRef({ variants, variantId, layerId });
  useLayoutEffect(() => {
    shown.current = { variants, variantId, layerId };
  });
  return useCallback(
    (patch: Partial<TextLayer>) => {
      const { variants: list, variantId: v, layerId: l } = shown.current;
      if (v && l) onChange(patchLayer(list, v, l, patch));
    },
    [onChange],
  );
}

interface EditorBarProps {
  kind: SubjectKind;
  title: string;
  count: number;
  onClose: () => void;
}

function EditorBar({ kind, title, count, onClose }: EditorBarProps) {
  return (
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
        {editorSummary(kind, count)}
      </span>
      <Button size="sm" onClick={onClose}>
        Done
      </Button>
    </div>
  );
}

/** What the properties column shows while no layer is picked, or there is no variant to pick one in. */
function NoLayerNotice({ kind, hasVariant }: { kind: SubjectKind; hasVariant: boolean }) {
  return (
    <div className="rounded-lg border border-dashed p-4 text-center">
      <div className="text-[13px] text-ink-2">{hasVariant ? "No layer selected" : "No text variants"}</div>
      {hasVariant ? (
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
  );
}
