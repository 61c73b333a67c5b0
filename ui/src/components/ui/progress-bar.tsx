import type { ComponentProps } from "react";
import * as ProgressPrimitive from "@radix-ui/react-progress";
import { cn } from "@/lib/utils";

/** The share shown, in percent: clamped to 0..100, with nothing (or NaN) as 0. */
export function progressPercent(value: number | null | undefined): number {
  if (value == null || Number.isNaN(value)) return 0;
  return Math.min(100, Math.max(0, value));
}

export function ProgressBar({
  className,
  value,
  ...props
}: Omit<ComponentProps<typeof ProgressPrimitive.Root>, "value"> & { value?: number | null }) {
  const percent = progressPercent(value);
  return (
    <ProgressPrimitive.Root
      data-slot="progress"
      value={percent}
      max={100}
      className={cn("relative h-1.5 w-full overflow-hidden rounded-full bg-white/7", className)}
      {...props}
    >
      <ProgressPrimitive.Indicator
        data-slot="progress-indicator"
        className="mv-stripes h-full rounded-full transition-[width] duration-250 ease-linear"
        style={{ width: `${percent}%` }}
      />
    </ProgressPrimitive.Root>
  );
}
