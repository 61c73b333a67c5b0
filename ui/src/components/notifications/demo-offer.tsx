import { Loader2, Sparkles } from "lucide-react";
import { Button } from "@/components/ui/button";

/** On a first run's empty board: a way into the demo project shipped with the program. */
export function DemoOffer({ onLoad, loading }: { onLoad: () => void; loading: boolean }) {
  return (
    <div className="animate-mv-in flex min-h-[290px] w-[260px] shrink-0 flex-col justify-center gap-3 rounded-xl border border-primary/20 bg-primary/[0.05] p-5">
      <span className="mv-eyebrow">New here?</span>
      <p className="text-[13px] text-ink-2">
        Load a demo project of three sections with two clips each, then hit Generate to see every combination.
      </p>
      <Button size="sm" onClick={onLoad} disabled={loading}>
        {loading ? <Loader2 className="animate-spin" /> : <Sparkles />} Try the demo project
      </Button>
    </div>
  );
}
