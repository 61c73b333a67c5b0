// The output folder: shown as stored, chosen in the native folder dialog.
import { FolderOpen } from "lucide-react";
import { Button } from "@/components/ui/button";
import { pickFolder } from "@/services/pickers";

export function OutputFolderField({ folder, onChange }: { folder: string; onChange: (folder: string) => void }) {
  const choose = async () => {
    const dir = await pickFolder();
    if (dir) onChange(dir);
  };
  return (
    <div className="flex gap-2">
      <div
        className="flex h-9 min-w-0 flex-1 items-center rounded-lg border bg-white/[0.03] px-3 font-mono text-[12px]"
        title={folder || undefined}
      >
        {folder ? (
          <span className="truncate">{folder}</span>
        ) : (
          <span className="text-ink-5">Select output directory…</span>
        )}
      </div>
      <Button variant="outline" size="icon" title="Choose folder" aria-label="Choose folder" onClick={choose}>
        <FolderOpen />
      </Button>
    </div>
  );
}
