import { Button } from "@/components/ui/button";
import { Dialog, DialogBody, DialogContent, DialogFooter } from "@/components/ui/dialog";
import type { ProjectFileError } from "@/stores/project-store";
import { DialogHeading } from "./dialog-heading";

/** Tells the user that a save or load did not happen, with the back-end's reason unchanged. */
export function ProjectFileErrorDialog({
  error,
  onDismiss,
}: {
  error: ProjectFileError | null;
  onDismiss: () => void;
}) {
  return (
    <Dialog open={error !== null} onOpenChange={(open) => !open && onDismiss()}>
      <DialogContent className="max-w-[448px]">
        <DialogHeading warning title={error?.title} description="The project in the window is unchanged." />
        <DialogBody>
          <p className="rounded-lg border border-white/10 bg-white/3 px-3 py-2 font-mono text-[11px] break-all text-ink-2">
            {error?.message}
          </p>
        </DialogBody>
        <DialogFooter>
          <Button onClick={onDismiss}>OK</Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
