import { Check, X } from "lucide-react";

/** A round mark in the header: whether ffmpeg answered its version query. */
export function FfmpegStatusBadge({ version }: { version: string }) {
  if (!version) return null;
  const missing = version === "not found" || version === "unknown";
  const label = missing ? "FFmpeg not available" : `FFmpeg ${version} ready`;
  return (
    <span
      role="img"
      aria-label={label}
      title={label}
      className={
        missing
          ? "flex size-5 items-center justify-center rounded-full bg-destructive/15 text-destructive"
          : "flex size-5 items-center justify-center rounded-full bg-success/15 text-success"
      }
    >
      {missing ? <X className="size-3" /> : <Check className="size-3" />}
    </span>
  );
}
