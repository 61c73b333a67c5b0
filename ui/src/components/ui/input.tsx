import type { ComponentProps } from "react";
import { cn } from "@/lib/utils";

export function Input({ className, type, ...props }: ComponentProps<"input">) {
  return (
    <input
      type={type}
      data-slot="input"
      className={cn(
        "h-9 w-full min-w-0 rounded-lg border border-white/10 bg-white/3 px-3 py-1 text-[13px] text-foreground outline-none transition-[color,border-color,box-shadow] placeholder:text-ink-5 selection:bg-primary selection:text-primary-foreground",
        "focus-visible:border-primary focus-visible:ring-[3px] focus-visible:ring-ring/40",
        "read-only:text-ink-3",
        "disabled:pointer-events-none disabled:cursor-not-allowed disabled:opacity-50",
        // An invalid field stays red whatever focus or the caller's classes say.
        "aria-invalid:border-destructive! aria-invalid:ring-[3px] aria-invalid:ring-destructive/30!",
        className,
      )}
      {...props}
    />
  );
}
