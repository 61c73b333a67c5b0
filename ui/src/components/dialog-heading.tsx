// The head of a dialog that tells of something: a mark, the title and what it means. Warnings
// (a failed run or save, files about to be replaced) share one look so they read as such at once.
import type { ReactNode } from "react";
import { TriangleAlertIcon } from "lucide-react";
import { DialogDescription, DialogHeader, DialogTitle } from "@/components/ui/dialog";
import { cn } from "@/lib/utils";

export interface DialogHeadingProps {
  title: ReactNode;
  /** The warning look: the warning triangle before the title, both in the warning colour. */
  warning?: boolean;
  /** The mark before the title, in place of the warning triangle. */
  icon?: ReactNode;
  /** A small line above the title that names the kind of message. */
  eyebrow?: ReactNode;
  /** What the title means; none (left out or null): the dialog has no description. */
  description?: ReactNode;
  /** The description is for screen readers alone, where the title says it all to the eye. */
  descriptionHidden?: boolean;
}

export function DialogHeading({ title, warning, icon, eyebrow, description, descriptionHidden }: DialogHeadingProps) {
  const mark = icon ?? (warning && <TriangleAlertIcon className="size-4" aria-hidden="true" />);
  return (
    <DialogHeader>
      {eyebrow != null && <div className="mv-eyebrow">{eyebrow}</div>}
      <DialogTitle className={cn("flex items-center gap-2", warning && "text-destructive")}>
        {mark}
        {title}
      </DialogTitle>
      {description != null && (
        <DialogDescription className={descriptionHidden ? "sr-only" : undefined}>{description}</DialogDescription>
      )}
    </DialogHeader>
  );
}
