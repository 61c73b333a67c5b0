import { Type } from "lucide-react";
import { cn } from "@/lib/utils";

export interface OverlayCountButtonProps {
  variants: number;
  title: string;
  onClick: () => void;
}

// The "T" button of clip cards and section headers: primary with a ×n badge once the subject
// carries text variants, muted otherwise.
export function OverlayCountButton({ variants, title, onClick }: OverlayCountButtonProps) {
  return (
    <button
      type="button"
      title={title}
      onClick={onClick}
      className={cn(
        "flex items-center gap-0.5 rounded-md px-1 py-0.5 text-[11px] hover:bg-white/5",
        variants > 0 ? "text-primary" : "text-ink-5 hover:text-ink-2",
      )}
    >
      <Type className="size-3.5" />
      {variants > 0 && <span className="font-mono">×{variants}</span>}
    </button>
  );
}
