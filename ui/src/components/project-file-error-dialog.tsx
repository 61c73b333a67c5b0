import { TriangleAlertIcon } from "lucide-react";
import { Button } from "@/components/ui/button";
import {
  Dialog,
  DialogBody,
  DialogContent,
  DialogDescription,
  DialogFooter,
  DialogHeader,
  DialogTitle,
} from "@/components/ui/dialog";
import type { ProjectFileError } from "@/stores/project-store";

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
        <DialogHeader>
          <DialogTitle className="flex items-center gap-2 text-destructive">
            <TriangleAlertIcon className="size-4" aria-hidden="true" />
            {error?.title}
          </DialogTitle>
          <DialogDescription>The project in the window is unchanged.</DialogDescription>
        </DialogHeader>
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
