// Asked before a run whose output names exist already in its folder: the run starts only on
// Replace.
import { useRef, useState } from "react";
import { Button } from "@/components/ui/button";
import { Dialog, DialogBody, DialogContent, DialogFooter } from "@/components/ui/dialog";
import { ScrollArea } from "@/components/ui/scroll-area";
import { replaceQuestionText } from "@/lib/generation";
import { DialogHeading } from "./dialog-heading";

export interface ReplaceFilesDialogProps {
  /** The folder and the names that would be replaced; none: the dialog is closed. */
  question: { outputDir: string; names: string[] } | null;
  onAnswer: (replace: boolean) => void;
}

export function ReplaceFilesDialog({ question, onAnswer }: ReplaceFilesDialogProps) {
  // The closing dialog keeps showing what it asked through its fade-out.
  const [shown, setShown] = useState(question);
  if (question && question !== shown) setShown(question);
  const cancel = useRef<HTMLButtonElement>(null);
  return (
    <Dialog open={question !== null} onOpenChange={(open) => !open && onAnswer(false)}>
      <DialogContent
        // Opened by a click, the focus moves here by itself: its ring is shown all the same.
        className="max-w-[448px] [&_button:focus]:ring-[3px] [&_button:focus]:ring-ring/40"
        data-testid="replace-files-dialog"
        // The safe answer takes the focus, so Enter never replaces files by accident.
        onOpenAutoFocus={(event) => {
          event.preventDefault();
          cancel.current?.focus();
        }}
      >
        <DialogHeading
          warning
          title="Replace existing files?"
          description={shown ? replaceQuestionText(shown.names.length, shown.outputDir) : ""}
        />
        <DialogBody>
          <ScrollArea className="[&>[data-slot=scroll-area-viewport]]:max-h-40">
            <ul className="space-y-1 pr-2 font-mono text-[11px] break-all text-ink-2">
              {shown?.names.map((name) => <li key={name}>{name}</li>)}
            </ul>
          </ScrollArea>
        </DialogBody>
        <DialogFooter>
          <Button ref={cancel} variant="outline" onClick={() => onAnswer(false)}>
            Cancel
          </Button>
          <Button variant="destructive" onClick={() => onAnswer(true)}>
            Replace
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
