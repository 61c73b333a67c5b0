// The last five custom overlay colours, kept in the web view's local storage.
import { useCallback, useState } from "react";
import { RECENT_COLORS_KEY, parseRecentColors, pushRecentColor } from "@/lib/overlay-editor";

function readStored(): string[] {
  try {
    return parseRecentColors(window.localStorage.getItem(RECENT_COLORS_KEY));
  } catch {
    return [];
  }
}

export function useRecentColors(): { recent: string[]; push: (color: string) => void } {
  // Read once per mount: each opening of the editor sees what was stored last.
  const [recent, setRecent] = useState<string[]>(readStored);

  const push = useCallback((color: string) => {
    setRecent((current) => {
      const next = pushRecentColor(current, color);
      if (!next) return current;
      try {
        window.localStorage.setItem(RECENT_COLORS_KEY, JSON.stringify(next));
      } catch {
        // Storage may be unavailable or full; the list still works for this opening.
      }
      return next;
    });
  }, []);

  return { recent, push };
}
