import { useEffect, useState } from "react";
import { errorText, invoke } from "@/platform";

/** The ffmpeg version token, asked once when the page starts; empty until it answers. */
export function useFfmpegVersion(): string {
  const [version, setVersion] = useState("");
  useEffect(() => {
    let alive = true;
    invoke("get_ffmpeg_version").then(
      (v) => {
        if (alive) setVersion(v);
      },
      (e: unknown) => console.error("Failed to get ffmpeg version:", errorText(e)),
    );
    return () => {
      alive = false;
    };
  }, []);
  return version;
}
