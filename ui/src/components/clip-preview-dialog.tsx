// Plays one clip and lets the user cut its beginning and end. The trim is a
// working copy until "Save Trim".
import { useEffect, useRef, useState, type RefObject } from "react";
import { RotateCcw, Scissors, TriangleAlert, Type } from "lucide-react";
import { Button } from "@/components/ui/button";
import { Dialog, DialogBody, DialogContent, DialogFooter, DialogHeader, DialogTitle } from "@/components/ui/dialog";
import { convertFileSrc } from "@/services/local-files";
import { NOT_PLAYED_TITLE, notPlayedReason } from "@/lib/playback";
import { clipDuration, initialTrim, isTrimChanged, isUntrimmed, trimToSave, type TrimRange } from "@/lib/trim";
import type { Clip } from "@/lib/types";
import { isFileMissing } from "@/services/local-files";
import { TrimBar } from "./trim-bar";

export interface ClipPreviewDialogProps {
  clip: Clip | null;
  open: boolean;
  onOpenChange: (open: boolean) => void;
  onSaveTrim?: (start: number | undefined, end: number | undefined) => void;
  onOpenOverlays?: () => void;
}

export function ClipPreviewDialog({ clip, open, onOpenChange, onSaveTrim, onOpenOverlays }: ClipPreviewDialogProps) {
  const videoRef = useRef<HTMLVideoElement>(null);
  if (!clip) return null;
  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent
        className="max-w-[660px]"
        // The dialog itself takes the focus, so that Space plays and pauses at once and Tab
        // goes on to the trim handles and the buttons.
        onOpenAutoFocus={(e) => {
          e.preventDefault();
          (e.currentTarget as HTMLElement | null)?.focus();
        }}
        onKeyDown={(e) => {
          if (e.key !== " " || e.altKey || e.ctrlKey || e.metaKey || usesSpace(e.target)) return;
          const video = videoRef.current;
          if (!video) return;
          e.preventDefault();
          if (video.paused) void video.play().catch(() => {});
          else video.pause();
        }}
      >
        {/* Mounted afresh at every opening, so the working trim starts from the saved one. */}
        {open && (
          <PreviewBody
            key={clip.id}
            videoRef={videoRef}
            clip={clip}
            onClose={() => onOpenChange(false)}
            onSaveTrim={onSaveTrim}
            onOpenOverlays={onOpenOverlays}
          />
        )}
      </DialogContent>
    </Dialog>
  );
}

/** Controls that Space presses or types into keep it: only elsewhere does it play and pause. */
function usesSpace(target: EventTarget): boolean {
  return target instanceof Element && target.closest("button, input, textarea, select, a[href], [contenteditable=true]") !== null;
}

const sameSavedTrim = (a: Clip, b: Clip) =>
  a.trim_start_secs === b.trim_start_secs && a.trim_end_secs === b.trim_end_secs;

function PreviewBody({
  videoRef,
  clip,
  onClose,
  onSaveTrim,
  onOpenOverlays,
}: {
  videoRef: RefObject<HTMLVideoElement | null>;
  clip: Clip;
  onClose: () => void;
  onSaveTrim?: ClipPreviewDialogProps["onSaveTrim"];
  onOpenOverlays?: () => void;
}) {
  const [trim, setTrim] = useState<TrimRange>(() => initialTrim(clip));
  const [currentTime, setCurrentTime] = useState(0);
  const [mediaDuration, setMediaDuration] = useState(0);
  const duration = clipDuration(clip, mediaDuration);
  const trimRef = useRef(trim);
  useEffect(() => {
    trimRef.current = trim;
  });

  // The clip may change while open. A saved trim (after "Save Trim") starts the working trim
  // afresh; anything else (the clip's probe landing) keeps what the user has dragged, and an end
  // left at the clip's end follows the probed duration.
  const [seen, setSeen] = useState({ clip, duration });
  if (seen.clip !== clip || seen.duration !== duration) {
    setSeen({ clip, duration });
    if (!sameSavedTrim(seen.clip, clip)) {
      setTrim(initialTrim(clip));
      setCurrentTime(0);
    } else if (trim.end === seen.duration) {
      setTrim((t) => ({ ...t, end: duration }));
    }
  }

  const seek = (t: number) => {
    if (videoRef.current) videoRef.current.currentTime = t;
    setCurrentTime(t);
  };

  const onLoadedMetadata = () => {
    const d = videoRef.current?.duration ?? 0;
    const media = Number.isFinite(d) ? d : 0;
    setMediaDuration(media);
    if (!clip.info?.duration_secs && trimRef.current.end === 0) setTrim((t) => ({ ...t, end: media }));
  };

  const onTimeUpdate = () => {
    const video = videoRef.current;
    if (!video) return;
    setCurrentTime(video.currentTime);
    const { start, end } = trimRef.current;
    if (end > 0 && video.currentTime >= end) {
      video.pause();
      video.currentTime = start;
      setCurrentTime(start);
    }
  };

  const failure = usePlaybackFailure(videoRef, clip.path);

  const info = clip.info;
  const variants = clip.text_variants?.length ?? 0;
  const changed = isTrimChanged(trim, clip, duration);

  return (
    <>
      <DialogHeader>
        <DialogTitle className="truncate" title={clip.display_name}>
          {clip.display_name}
        </DialogTitle>
      </DialogHeader>
      {/* In a low window the picture gives up height (showing whole, letterboxed), so that the
          trim bar with its times, the clip's properties and the buttons stay in sight. */}
      <DialogBody className="flex flex-col gap-3">
        <div className="relative aspect-video min-h-0 overflow-hidden rounded-lg bg-black">
          <video
            ref={videoRef}
            src={convertFileSrc(clip.path)}
            controls
            autoPlay
            className="absolute inset-0 size-full object-contain"
            onLoadedMetadata={onLoadedMetadata}
            onTimeUpdate={onTimeUpdate}
            onError={failure.onError}
            data-testid="preview-video"
          />
          {failure.reason !== null && (
            <div
              role="alert"
              data-testid="preview-failure"
              className="absolute inset-0 flex flex-col items-center justify-center gap-1.5 bg-black px-6 text-center select-text"
            >
              <TriangleAlert className="size-5 text-destructive" aria-hidden="true" />
              <div className="text-[13px] font-medium text-foreground">{NOT_PLAYED_TITLE}</div>
              <div className="text-[12px] break-words text-ink-3">{failure.reason}</div>
            </div>
          )}
        </div>
        {duration > 0 && (
          <TrimBar
            duration={duration}
            trimStart={trim.start}
            trimEnd={trim.end}
            currentTime={currentTime}
            onTrimStartChange={(start) => {
              setTrim((t) => ({ ...t, start }));
              seek(start);
            }}
            onTrimEndChange={(end) => {
              setTrim((t) => ({ ...t, end }));
              const video = videoRef.current;
              if (video && video.currentTime > end) seek(Math.max(trimRef.current.start, end - 0.5));
            }}
            onSeek={seek}
          />
        )}
        {info && (
          <div className="font-mono text-[11px] text-ink-4" data-testid="clip-properties">
            {info.width}x{info.height} · {info.fps.toFixed(1)} fps · {info.codec} · {info.duration_secs.toFixed(1)}s ·{" "}
            {info.has_audio ? "Audio" : "No audio"}
          </div>
        )}
      </DialogBody>
      {(onSaveTrim || onOpenOverlays) && (
        <DialogFooter>
          {onOpenOverlays && (
            <Button variant="secondary" className="text-primary sm:mr-auto" onClick={onOpenOverlays}>
              <Type /> Text Overlays
              {variants > 0 && <span className="font-mono">×{variants}</span>}
            </Button>
          )}
          {onSaveTrim && !isUntrimmed(trim, duration) && (
            <Button
              variant="outline"
              onClick={() => {
                setTrim({ start: 0, end: duration });
                seek(0);
              }}
            >
              <RotateCcw /> Reset
            </Button>
          )}
          {onSaveTrim && (
            <Button
              disabled={!changed}
              onClick={() => {
                const saved = trimToSave(trim, duration);
                onSaveTrim(saved.start, saved.end);
                onClose();
              }}
            >
              <Scissors /> Save Trim
            </Button>
          )}
        </DialogFooter>
      )}
    </>
  );
}

/**
 * A video that fails to load is loaded once more (a first load can fail on a busy machine and the
 * next one play); when that fails too, the reason is what the preview shows in its place.
 */
function usePlaybackFailure(videoRef: RefObject<HTMLVideoElement | null>, path: string) {
  const retried = useRef(false);
  const [reason, setReason] = useState<string | null>(null);
  const onError = () => {
    const video = videoRef.current;
    if (!video) return;
    if (!retried.current) {
      retried.current = true;
      video.load();
      return;
    }
    const error = video.error ? { code: video.error.code, message: video.error.message ?? "" } : null;
    void isFileMissing(path).then((missing) => setReason(notPlayedReason(path, missing, error)));
  };
  return { reason, onError };
}
