// Lists the failed combinations of the latest run and offers a ready-made
// troubleshooting mail.
import { Mail } from "lucide-react";
import { Button } from "@/components/ui/button";
import { Dialog, DialogBody, DialogContent, DialogFooter } from "@/components/ui/dialog";
import { ScrollArea } from "@/components/ui/scroll-area";
import { SUPPORT_EMAIL } from "@/lib/app-config";
import { failureSummary, troubleshootMailUrl } from "@/lib/error-report";
import type { GenerateResult } from "@/lib/types";
import { openLink } from "@/services/links";
import { DialogHeading } from "./dialog-heading";

export interface GenerationErrorsDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  result: GenerateResult | null;
  ffmpegVersion: string;
}

export function GenerationErrorsDialog({ open, onOpenChange, result, ffmpegVersion }: GenerationErrorsDialogProps) {
  const errors = result?.errors ?? [];
  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent
        // The dialog opens by itself at the end of a run, after a click: a ring shown only for
        // keyboard focus would leave the focused control unmarked.
        className="max-w-[448px] [&_button:focus]:ring-[3px] [&_button:focus]:ring-ring/40"
        // The focus starts on Close: Enter then closes the dialog, never starts the mail program.
        onOpenAutoFocus={(event) => {
          const close = (event.currentTarget as HTMLElement).querySelector<HTMLElement>("[data-slot=dialog-close]");
          if (!close) return;
          event.preventDefault();
          close.focus();
        }}
      >
        <DialogHeading
          warning
          title="Generation Errors"
          description={result && result.failed_count > 0 ? failureSummary(result) : null}
        />
        <DialogBody className="space-y-3">
          {errors.length > 0 && (
            <ScrollArea className="[&>[data-slot=scroll-area-viewport]]:max-h-48">
              <ul className="space-y-1.5 pr-2">
                {errors.map((text, i) => (
                  <li key={i} className="rounded-md border bg-white/[0.03] px-2.5 py-1.5 font-mono text-[11px] break-all text-ink-2">
                    {text}
                  </li>
                ))}
              </ul>
            </ScrollArea>
          )}
          <p className="text-[12px] text-ink-4">This usually means source clip files were moved or deleted from disk.</p>
        </DialogBody>
        <DialogFooter>
          <Button
            variant="outline"
            onClick={() => openLink(troubleshootMailUrl(SUPPORT_EMAIL, result, ffmpegVersion, navigator.platform))}
          >
            <Mail /> Troubleshoot
          </Button>
          <Button onClick={() => onOpenChange(false)}>OK</Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
