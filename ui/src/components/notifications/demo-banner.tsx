import { ArrowRight } from "lucide-react";

export function DemoBanner() {
  return (
    <div className="animate-mv-in flex h-9 shrink-0 items-center justify-center gap-2 border-b border-primary/[0.18] bg-primary/[0.07] text-[12.5px] text-primary">
      This is a demo project. Hit Generate to see Morvale in action
      <ArrowRight className="size-3.5" aria-hidden />
    </div>
  );
}
