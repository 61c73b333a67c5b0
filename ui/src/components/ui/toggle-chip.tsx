import type { CSSProperties, MouseEventHandler, ReactNode } from "react";
import { cn } from "@/lib/utils";

export interface ToggleChipProps {
  active: boolean;
  onClick?: MouseEventHandler<HTMLButtonElement>;
  children?: ReactNode;
  className?: string;
  title?: string;
  style?: CSSProperties;
}

/** A one-of-many choice button (font, weight, alignment, aspect presets). */
export function ToggleChip({ active, onClick, children, className = "", title, style }: ToggleChipProps) {
  return (
    <button
      type="button"
      title={title}
      style={style}
      onClick={onClick}
      aria-pressed={active}
      className={cn(
        "inline-flex items-center justify-center rounded-md border px-2.5 py-1 text-xs outline-none transition-colors focus-visible:ring-[3px] focus-visible:ring-ring/40",
        active
          ? "border-primary bg-primary/12 text-primary"
          : "border-white/10 bg-white/3 text-ink-3 hover:bg-white/6 hover:text-ink-2",
        className,
      )}
    >
      {children}
    </button>
  );
}
