import { useRef, useState } from "react";

/** A text field that commits on Enter or blur and cancels on Escape. */
export function InlineNameField({
  value,
  onCommit,
  onDone,
  className,
  ariaLabel,
}: {
  value: string;
  onCommit: (name: string) => void;
  onDone: () => void;
  className?: string;
  ariaLabel: string;
}) {
  const [draft, setDraft] = useState(value);
  // A ref, not state: the blur that follows Escape runs before a re-render.
  const cancelled = useRef(false);
  const done = useRef(false);
  const commit = () => {
    if (done.current) return;
    done.current = true;
    if (!cancelled.current) {
      const trimmed = draft.trim();
      onCommit(trimmed === "" ? value : trimmed);
    }
    onDone();
  };
  return (
    <input
      autoFocus
      aria-label={ariaLabel}
      className={className}
      value={draft}
      onChange={(e) => setDraft(e.target.value)}
      onFocus={(e) => e.currentTarget.select()}
      onBlur={commit}
      onKeyDown={(e) => {
        if (e.key === "Enter") {
          e.preventDefault();
          e.currentTarget.blur();
        } else if (e.key === "Escape") {
          // The blur that follows must not commit the typed text.
          e.stopPropagation();
          cancelled.current = true;
          done.current = true;
          onDone();
        }
      }}
    />
  );
}
