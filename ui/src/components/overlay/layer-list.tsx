// The layers of the current variant: one row each, the selected one marked.
import { Plus, Trash2, Type } from "lucide-react";
import { Button } from "@/components/ui/button";
import { cn } from "@/lib/utils";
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
        variant.layers.map((l) => {
          const select = () => onSelect({ variantId: variant.id, layerId: l.id });
          return (
            <div
              key={l.id}
              role="button"
              tabIndex={0}
              data-testid="layer-row"
              aria-current={l.id === currentId}
              onClick={select}
              onKeyDown={(e) => {
                if (e.target === e.currentTarget && (e.key === "Enter" || e.key === " ")) {
                  e.preventDefault();
                  select();
                }
              }}
              className={cn(
                "flex cursor-pointer items-center gap-2 rounded-md px-2 py-1.5 text-[12.5px]",
                l.id === currentId ? "bg-primary/10 text-foreground" : "text-ink-3 hover:bg-white/[0.04]",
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
                  onEdit(deleteLayer(variants, selection, l.id));
                }}
              >
                <Trash2 />
              </Button>
            </div>
          );
        })
      )}
    </section>
  );
}
