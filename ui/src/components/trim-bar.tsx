// The trim bar under the clip player: two handles for the kept range and a
// playhead. Handles are dragged with the mouse anywhere in the window, or
// focused with Tab and moved with the arrow keys as sliders are.
import { useEffect, useRef, useState } from "react";
import { MIN_TRIM_LENGTH, dragEndTo, dragStartTo, keyedTrimTime, positionPercent, timeAtPointer } from "@/lib/trim";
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
        <TrimHandle
          name="Trim start"
          testId="trim-start"
          at={left}
          value={trimStart}
          min={0}
          max={Math.max(0, trimEnd - MIN_TRIM_LENGTH)}
          onMouseDown={startDrag("start")}
          onKey={(key, shift) => {
            const t = keyedTrimTime(key, shift, trimStart, duration);
            if (t === null) return false;
            props.onTrimStartChange(dragStartTo(t, trimEnd));
            return true;
          }}
        />
        <TrimHandle
          name="Trim end"
          testId="trim-end"
          at={right}
          value={trimEnd}
          min={Math.min(duration, trimStart + MIN_TRIM_LENGTH)}
          max={duration}
          onMouseDown={startDrag("end")}
          onKey={(key, shift) => {
            const t = keyedTrimTime(key, shift, trimEnd, duration);
            if (t === null) return false;
            props.onTrimEndChange(dragEndTo(t, trimStart, duration));
            return true;
          }}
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

interface TrimHandleProps {
  name: string;
  testId: string;
  /** Where it stands on the bar, in percent. */
  at: number;
  value: number;
  min: number;
  max: number;
  onMouseDown: (e: React.MouseEvent) => void;
  /** Moves the handle for the key; false when the key is not one that moves it. */
  onKey: (key: string, shift: boolean) => boolean;
}

function TrimHandle({ name, testId, at, value, min, max, onMouseDown, onKey }: TrimHandleProps) {
  return (
    <div
      role="slider"
      tabIndex={0}
      title={name}
      aria-label={name}
      aria-valuemin={min}
      aria-valuemax={max}
      aria-valuenow={value}
      aria-valuetext={formatTrimTime(value)}
      data-testid={testId}
      onMouseDown={onMouseDown}
      onClick={(e) => e.stopPropagation()}
      onKeyDown={(e) => {
        if (e.altKey || e.ctrlKey || e.metaKey) return;
        if (onKey(e.key, e.shiftKey)) e.preventDefault();
      }}
      className="absolute inset-y-0 w-[11px] -translate-x-1/2 cursor-ew-resize rounded-sm bg-primary outline-none focus-visible:ring-[3px] focus-visible:ring-ring/60 focus-visible:ring-offset-1 focus-visible:ring-offset-black"
      style={{ left: `${at}%` }}
    />
  );
}
