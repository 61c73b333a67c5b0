// The layers of the current variant: one row each, the selected one checked.
import { Plus, Trash2, Type } from "lucide-react";
import { Button } from "@/components/ui/button";
import { SelectableRow, SelectableRowAction, SelectableRows } from "@/components/ui/selectable-row";
import { addLayer, deleteLayer, type EditResult, type Selection } from "@/lib/overlay-editor";
import type { TextLayer, TextVariant } from "@/lib/types";

export interface LayerListProps {
  variants: TextVariant[];
  variant: TextVariant;
  selection: Selection;
  currentId: string | null;
  lineOf: (layer: TextLayer) => string;
  onSelect: (selection: Selection) => void;
  onEdit: (result: EditResult | null) => void;
}

export function LayerList({ variants, variant, selection, currentId, lineOf, onSelect, onEdit }: LayerListProps) {
  return (
    <section className="space-y-2">
      <div className="flex items-center justify-between">
        <span className="mv-eyebrow">Layers</span>
        <Button size="xs" variant="ghost" onClick={() => onEdit(addLayer(variants, selection))}>
          <Plus /> Add layer
        </Button>
      </div>
      {variant.layers.length === 0 ? (
        <div className="text-[12px] text-ink-5">No layers · add one above</div>
      ) : (
        <SelectableRows value={currentId} aria-label="Layers">
          {variant.layers.map((l) => (
            <SelectableRow
              key={l.id}
              value={l.id}
              data-testid="layer-row"
              onSelect={() => onSelect({ variantId: variant.id, layerId: l.id })}
              className="flex items-center gap-2 rounded-md px-2 py-1.5 text-[12.5px] text-ink-3 data-[state=checked]:bg-primary/10 data-[state=checked]:text-foreground data-[state=unchecked]:hover:bg-white/[0.04]"
              actions={
                <SelectableRowAction
                  label="Delete layer"
                  onClick={() => onEdit(deleteLayer(variants, selection, l.id))}
                >
                  <Trash2 />
                </SelectableRowAction>
              }
            >
              <Type className="size-3.5 shrink-0" />
              <span className="min-w-0 flex-1 truncate">{lineOf(l) || "Empty layer"}</span>
            </SelectableRow>
          ))}
        </SelectableRows>
      )}
    </section>
  );
}
