// The wide dashed button of a setting that has no file yet.
import type { LucideIcon } from "lucide-react";

export function ChooseFileButton({ icon: Icon, label, onClick }: { icon: LucideIcon; label: string; onClick: () => void }) {
  return (
    <button
      type="button"
      onClick={onClick}
      className="flex w-full items-center justify-center gap-2 rounded-lg border border-dashed border-white/15 py-3 text-[13px] text-ink-3 hover:border-primary/50 hover:text-ink-2"
    >
      <Icon className="size-4" /> {label}
    </button>
  );
}
