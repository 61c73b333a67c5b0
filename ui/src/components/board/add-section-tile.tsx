import { useState } from "react";
import { Plus } from "lucide-react";
import { Button } from "@/components/ui/button";
import { Popover, PopoverContent, PopoverTrigger } from "@/components/ui/popover";

export interface AddSectionTileProps {
  onAdd: () => void;
  showTooltip: boolean;
  onTooltipDismiss: () => void;
}

export function AddSectionTile({ onAdd, showTooltip, onTooltipDismiss }: AddSectionTileProps) {
  const [open, setOpen] = useState(false);

  const onOpenChange = (next: boolean) => {
    // The tile's own click handles opening; any other close counts as dismissing.
    if (next) return;
    setOpen(false);
    onTooltipDismiss();
  };

  const onClick = (e: React.MouseEvent) => {
    // The tile decides itself whether a click opens the tip or adds a section.
    e.preventDefault();
    if (showTooltip && !open) {
      setOpen(true);
      return;
    }
    if (open) onOpenChange(false);
    onAdd();
  };

  return (
    <Popover open={open} onOpenChange={onOpenChange}>
      <PopoverTrigger asChild>
        <button
          type="button"
          onClick={onClick}
          className="flex min-h-[290px] w-[230px] shrink-0 flex-col items-center justify-center gap-2 rounded-xl border border-dashed border-white/15 text-ink-4 transition-colors hover:border-primary/50 hover:text-ink-2"
        >
          <Plus className="size-5" />
          <span className="text-[13px] font-medium">Add Section</span>
          <span className="font-mono text-[10px] tracking-[0.12em] text-ink-6 uppercase">Hook · Body · CTA</span>
        </button>
      </PopoverTrigger>
      <PopoverContent side="bottom" className="w-72">
        <p className="text-[13px] text-ink-2">
          Sections are clip groups — Hook, Body, CTA. Morvale generates every combination.
        </p>
        <Button
          size="sm"
          className="mt-3 w-full"
          onClick={() => {
            setOpen(false);
            onTooltipDismiss();
            onAdd();
          }}
        >
          Got it
        </Button>
      </PopoverContent>
    </Popover>
  );
}
