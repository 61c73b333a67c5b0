// The music's preview: play and pause, and a bar that shows and seeks the played part. The panel
// makes a new one for each file, so another file starts from its beginning.
import { useEffect, useRef, useState } from "react";
import { Pause, Play } from "lucide-react";
import { convertFileSrc } from "@/services/local-files";

export function MusicPreview({ path }: { path: string }) {
  const [playing, setPlaying] = useState(false);
  const [progress, setProgress] = useState(0);
  const audioRef = useRef<HTMLAudioElement>(null);
  // Removing the music or closing the dialog ends the preview.
  useEffect(() => {
    const audio = audioRef.current;
    return () => audio?.pause();
  }, []);

  const togglePlay = () => {
    const audio = audioRef.current;
    if (!audio) return;
    if (audio.paused) {
      audio.play().then(
        () => setPlaying(true),
        () => setPlaying(false),
      );
    } else {
      audio.pause();
      setPlaying(false);
    }
  };

  return (
    <div className="flex items-center gap-2.5">
      <button
        type="button"
        title={playing ? "Pause" : "Preview"}
        aria-label={playing ? "Pause" : "Preview"}
        onClick={togglePlay}
        className="flex size-7 items-center justify-center rounded-full bg-primary/15 text-primary hover:bg-primary/25"
      >
        {playing ? <Pause className="size-3.5" /> : <Play className="size-3.5" />}
      </button>
      <div
        className="h-1.5 flex-1 cursor-pointer overflow-hidden rounded-full bg-white/[0.07]"
        data-testid="music-progress"
        onClick={(e) => {
          const audio = audioRef.current;
          if (!audio || !(audio.duration > 0)) return;
          const rect = e.currentTarget.getBoundingClientRect();
          if (rect.width <= 0) return;
          audio.currentTime = ((e.clientX - rect.left) / rect.width) * audio.duration;
        }}
      >
        <div className="h-full bg-primary" style={{ width: `${progress}%` }} />
      </div>
      <audio
        ref={audioRef}
        src={convertFileSrc(path)}
        preload="metadata"
        className="hidden"
        onTimeUpdate={(e) => {
          const a = e.currentTarget;
          if (a.duration > 0) setProgress((a.currentTime / a.duration) * 100);
        }}
        onEnded={() => {
          setPlaying(false);
          setProgress(0);
        }}
      />
    </div>
  );
}
