import { useCallback, useRef, useState } from "react";

/**
 * Whether a name is being edited. When the keyboard ends the editing (Enter or Escape) the focus
 * goes back to the name's button, which replaces the field; after a click elsewhere it stays
 * where the click put it.
 */
export function useNameEditing() {
  const [editing, setEditing] = useState(false);
  const refocus = useRef(false);
  const nameButtonRef = useCallback((button: HTMLButtonElement | null) => {
    if (button && refocus.current) {
      refocus.current = false;
      button.focus();
    }
  }, []);
  const start = useCallback(() => setEditing(true), []);
  const done = useCallback((byKeyboard: boolean) => {
    refocus.current = byKeyboard;
    setEditing(false);
  }, []);
  return { editing, start, done, nameButtonRef };
}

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
  /** Editing ended; byKeyboard for Enter and Escape, false when the field lost the focus. */
  onDone: (byKeyboard: boolean) => void;
  className?: string;
  ariaLabel: string;
}) {
  const [draft, setDraft] = useState(value);
  // Refs, not state: the blur that follows Enter or Escape runs before a re-render.
  const cancelled = useRef(false);
  const done = useRef(false);
  const byKeyboard = useRef(false);
  const commit = () => {
    if (done.current) return;
    done.current = true;
    if (!cancelled.current) {
      const trimmed = draft.trim();
      onCommit(trimmed === "" ? value : trimmed);
    }
    onDone(byKeyboard.current);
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
          byKeyboard.current = true;
          e.currentTarget.blur();
        } else if (e.key === "Escape") {
          // The blur that follows must not commit the typed text.
          e.stopPropagation();
          cancelled.current = true;
          done.current = true;
          onDone(true);
        }
      }}
    />
  );
}
