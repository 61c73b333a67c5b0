// The editor's list of text variants: one row each, the current one checked.
import { Copy, Plus, Trash2 } from "lucide-react";
import { SelectableRow, SelectableRowAction, SelectableRows } from "@/components/ui/selectable-row";
import { plural } from "@/lib/format";
import {
  addVariant,
  deleteVariant,
  duplicateVariant,
  miniBarTop,
  variantsCaption,
  type EditResult,
  type Selection,
  type SubjectKind,
} from "@/lib/overlay-editor";
import type { TextLayer, TextVariant } from "@/lib/types";

export interface VariantListProps {
  kind: SubjectKind;
  variants: TextVariant[];
  currentId: string | null;
  selection: Selection;
  /** The width of a row's miniature of the frame, in the output's aspect. */
  tileWidth: number;
  lineOf: (layer: TextLayer) => string;
  onSelect: (selection: Selection) => void;
  onEdit: (result: EditResult | null) => void;
}

export function VariantList(props: VariantListProps) {
  const { kind, variants, currentId, selection, tileWidth, lineOf, onSelect, onEdit } = props;
  return (
    <section className="space-y-2">
      <div className="flex items-center justify-between">
        <span className="mv-eyebrow">Variants</span>
        <span className="font-mono text-[11px] text-ink-4">{variantsCaption(kind, variants.length)}</span>
      </div>
      {variants.length === 0 ? (
        <NoVariants kind={kind} />
      ) : (
        <SelectableRows value={currentId} aria-label="Text variants">
          {variants.map((v) => (
            <SelectableRow
              key={v.id}
              value={v.id}
              data-testid="variant-row"
              onSelect={() => onSelect({ variantId: v.id, layerId: v.layers[0]?.id ?? null })}
              className="animate-mv-pop flex items-center gap-2.5 rounded-lg border p-1.5 data-[state=checked]:border-primary/50 data-[state=checked]:bg-primary/[0.07] data-[state=unchecked]:hover:bg-white/[0.04]"
              actions={
                <>
                  <SelectableRowAction
                    label="Duplicate variant"
                    onClick={() => onEdit(duplicateVariant(variants, v.id))}
                  >
                    <Copy />
                  </SelectableRowAction>
                  <SelectableRowAction
                    label="Delete variant"
                    onClick={() => onEdit(deleteVariant(variants, v.id, selection))}
                  >
                    <Trash2 />
                  </SelectableRowAction>
                </>
              }
            >
              <VariantSummary variant={v} tileWidth={tileWidth} lineOf={lineOf} />
            </SelectableRow>
          ))}
        </SelectableRows>
      )}
      <button
        type="button"
        onClick={() => onEdit(addVariant(variants))}
        className="flex w-full items-center justify-center gap-1.5 rounded-lg border border-dashed border-white/15 py-2 text-[12.5px] text-ink-3 hover:border-primary/50 hover:text-ink-2"
      >
        <Plus className="size-3.5" /> Add Text Variant
      </button>
    </section>
  );
}

function NoVariants({ kind }: { kind: SubjectKind }) {
  return (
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
  );
}

/** The miniature with a bar where each of the first layers sits, the name, and the first line. */
function VariantSummary({
  variant,
  tileWidth,
  lineOf,
}: Pick<VariantListProps, "tileWidth" | "lineOf"> & { variant: TextVariant }) {
  const first = variant.layers[0];
  const count = variant.layers.length;
  return (
    <>
      <div className="relative h-11 shrink-0 overflow-hidden rounded bg-black" style={{ width: tileWidth }}>
        {variant.layers.slice(0, 3).map((l) => (
          <div
            key={l.id}
            className="absolute inset-x-1 h-[3px] rounded-full"
            style={{ top: `${miniBarTop(l.y)}%`, background: l.color, opacity: l.opacity / 100 }}
          />
        ))}
      </div>
      <div className="min-w-0 flex-1">
        <div className="truncate text-[12.5px]">{variant.name}</div>
        <div className="truncate text-[11px] text-ink-5">
          {count} layer{plural(count)}
          {first && ` · ${lineOf(first) || "Empty"}`}
        </div>
      </div>
    </>
  );
}
