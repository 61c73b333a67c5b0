import { useLayoutEffect, useState, type RefObject } from "react";
import { computeStageSize } from "@/lib/overlay";

/**
 * The editor's stage size in whole pixels for the container behind `containerRef`, kept current
 * while the container resizes; {0, 0} until the first measurement.
 */
export function useStageSize(
  containerRef: RefObject<HTMLElement | null>,
  aspect: number,
): { w: number; h: number } {
  const [size, setSize] = useState({ w: 0, h: 0 });

  useLayoutEffect(() => {
    const el = containerRef.current;
    if (!el) return;
    const measure = () => {
      const rect = el.getBoundingClientRect();
      const next = computeStageSize(rect.width, rect.height, aspect);
      setSize((prev) => (prev.w === next.w && prev.h === next.h ? prev : next));
    };
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, [containerRef, aspect]);

  return size;
}
