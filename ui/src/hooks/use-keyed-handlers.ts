import { useCallback, useLayoutEffect, useMemo, useRef, useState } from "react";

type Handlers = Record<string, (...args: never[]) => unknown>;

/**
 * The handlers of each item of a list (a section's, a clip's), made once per key and kept for the
 * component's life, so a memoised item given them is drawn again only when its own data changes.
 * They always call the handlers `make` gives now, so they never act on an older render's props.
 */
export function useKeyedHandlers<T extends Handlers>(make: (key: string) => T): (key: string) => T {
  const latest = useRef(make);
  useLayoutEffect(() => {
    latest.current = make;
  });
  const [made] = useState(() => new Map<string, T>());
  return useCallback(
    (key: string) => {
      let handlers = made.get(key);
      if (!handlers) {
        const names = Object.keys(latest.current(key));
        handlers = Object.fromEntries(
          names.map((name) => [name, (...args: never[]) => latest.current(key)[name](...args)]),
        ) as T;
        made.set(key, handlers);
      }
      return handlers;
    },
    [made],
  );
}

/**
 * The ids of items as one list that stays the same array while the ids do, in the same order: the
 * drag kit's sortable lists compare it by identity, and a new array draws every item of the list
 * again.
 */
export function useIds(items: readonly { id: string }[]): string[] {
  const key = JSON.stringify(items.map((item) => item.id));
  return useMemo(() => JSON.parse(key) as string[], [key]);
}
