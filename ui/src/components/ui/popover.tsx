import type { ComponentProps } from "react";
import * as PopoverPrimitive from "@radix-ui/react-popover";
import { cn } from "@/lib/utils";

// The primitive's root draws no element; this one stands for it around the trigger and the
// content, laid out as its children alone.
export function Popover({ children, ...props }: ComponentProps<typeof PopoverPrimitive.Root>) {
  return (
    <PopoverPrimitive.Root {...props}>
      <div data-slot="popover" className="contents">
        {children}
      </div>
    </PopoverPrimitive.Root>
  );
}

export function PopoverTrigger(props: ComponentProps<typeof PopoverPrimitive.Trigger>) {
  return <PopoverPrimitive.Trigger data-slot="popover-trigger" {...props} />;
}

export function PopoverAnchor(props: ComponentProps<typeof PopoverPrimitive.Anchor>) {
  return <PopoverPrimitive.Anchor data-slot="popover-anchor" {...props} />;
}

export function PopoverContent({
  className,
  align = "center",
  sideOffset = 6,
  ...props
}: ComponentProps<typeof PopoverPrimitive.Content>) {
  return (
    <PopoverPrimitive.Portal>
      <PopoverPrimitive.Content
        data-slot="popover-content"
        align={align}
        sideOffset={sideOffset}
        className={cn(
          "z-50 w-72 rounded-xl border border-white/10 bg-popover p-4 text-popover-foreground shadow-[0_24px_60px_-18px_rgba(0,0,0,0.8)] outline-none [--mv-zoom-from:0.95] data-[side=bottom]:[--mv-slide-y:-8px] data-[side=left]:[--mv-slide-x:8px] data-[side=right]:[--mv-slide-x:-8px] data-[side=top]:[--mv-slide-y:8px] data-[state=closed]:animate-[mv-zoom-out_150ms_ease-in_forwards] data-[state=open]:animate-[mv-zoom-in_180ms_cubic-bezier(0.2,0.7,0.2,1)]",
          className,
        )}
        {...props}
      />
    </PopoverPrimitive.Portal>
  );
}
