// The trim bar under the clip player: two handles for the kept range and a
// playhead. Handles are dragged with the mouse anywhere in the window.
import { useEffect, useRef, useState } from "react";
import { dragEndTo, dragStartTo, positionPercent, timeAtPointer } from "@/lib/trim";
import { formatTrimTime } from "@/lib/format";

export interface TrimBarProps {
  duration: number;
  trimStart: number;
  trimEnd: number;
  currentTime: number;
  onTrimStartChange: (t: number) => void;
  onTrimEndChange: (t: number) => void;
  onSeek: (t: number) => void;
}

type Handle = "start" | "end";

export function TrimBar(props: TrimBarProps) {
  const { duration, trimStart, trimEnd, currentTime } = props;
  const barRef = useRef<HTMLDivElement>(null);
  const [dragging, setDragging] = useState<Handle | null>(null);
  // The window listeners read the latest values and callbacks through a ref.
  const latest = useRef(props);
  useEffect(() => {
    latest.current = props;
  });

  const timeAt = (clientX: number) => {
    const rect = barRef.current?.getBoundingClientRect();
    if (!rect) return 0;
    return timeAtPointer(clientX, rect.left, rect.width, latest.current.duration);
  };

  useEffect(() => {
    if (!dragging) return;
    const onMove = (e: MouseEvent) => {
      const t = timeAt(e.clientX);
      const p = latest.current;
      if (dragging === "start") p.onTrimStartChange(dragStartTo(t, p.trimEnd));
      else p.onTrimEndChange(dragEndTo(t, p.trimStart, p.duration));
    };
    const onUp = () => setDragging(null);
    window.addEventListener("mousemove", onMove);
    window.addEventListener("mouseup", onUp);
    return () => {
      window.removeEventListener("mousemove", onMove);
      window.removeEventListener("mouseup", onUp);
    };
  }, [dragging]);

  const startDrag = (handle: Handle) => (e: React.MouseEvent) => {
    e.preventDefault();
    e.stopPropagation();
    setDragging(handle);
  };

  const left = positionPercent(trimStart, duration);
  const right = positionPercent(trimEnd, duration);

  return (
    <div className="space-y-1.5">
      <div
        ref={barRef}
        data-testid="trim-bar"
        className="relative h-11 cursor-pointer rounded-lg bg-white/[0.06]"
        onClick={(e) => {
          if (dragging) return;
          const t = Math.min(latest.current.trimEnd, Math.max(latest.current.trimStart, timeAt(e.clientX)));
          props.onSeek(t);
        }}
      >
        {/* Clipped to the bar's corners; the handles sit outside so they show whole at the ends. */}
        <div className="absolute inset-0 overflow-hidden rounded-lg">
          <div className="absolute inset-y-0 left-0 bg-black/55" style={{ width: `${left}%` }} />
          <div className="absolute inset-y-0 right-0 bg-black/55" style={{ width: `${100 - right}%` }} />
          <div
            className="absolute inset-y-0 border-y border-primary/45 bg-primary/15"
            style={{ left: `${left}%`, width: `${Math.max(0, right - left)}%` }}
          />
          <div
            className="pointer-events-none absolute inset-y-0 w-0.5 -translate-x-1/2 bg-white"
            style={{ left: `${positionPercent(currentTime, duration)}%` }}
            data-testid="playhead"
          />
        </div>
        <div
          title="Trim start"
          data-testid="trim-start"
          onMouseDown={startDrag("start")}
          onClick={(e) => e.stopPropagation()}
          className="absolute inset-y-0 w-[11px] -translate-x-1/2 cursor-ew-resize rounded-sm bg-primary"
          style={{ left: `${left}%` }}
        />
        <div
          title="Trim end"
          data-testid="trim-end"
          onMouseDown={startDrag("end")}
          onClick={(e) => e.stopPropagation()}
          className="absolute inset-y-0 w-[11px] -translate-x-1/2 cursor-ew-resize rounded-sm bg-primary"
          style={{ left: `${right}%` }}
        />
      </div>
      <div className="flex justify-between font-mono text-[11px] text-ink-3">
        <span data-testid="trim-start-time">{formatTrimTime(trimStart)}</span>
        <span data-testid="trim-length">{(trimEnd - trimStart).toFixed(1)}s trimmed</span>
        <span data-testid="trim-end-time">{formatTrimTime(trimEnd)}</span>
      </div>
    </div>
  );
}
