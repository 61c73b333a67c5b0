// Background music: choose a file, preview it, and set volumes, fade and
// how the music meets the video's length.
import { useRef, useState } from "react";
import { Music, Pause, Play, X } from "lucide-react";
import { Checkbox } from "@/components/ui/checkbox";
import { Label } from "@/components/ui/label";
import { RadioGroup, RadioGroupItem } from "@/components/ui/radio-group";
import { Slider } from "@/components/ui/slider";
import { convertFileSrc } from "@/services/local-files";
import { cn } from "@/lib/utils";
import { fileNameOf } from "@/lib/format";
import { defaultAudioSettings, musicBehaviorOptions, withAudioField, withMusicPath } from "@/lib/settings";
import type { AudioInfo, AudioSettings, MusicBehavior } from "@/lib/types";
import { pickAudio, probeAudio } from "@/services/pickers";

export interface MusicSettingsPanelProps {
  audioSettings: AudioSettings | null;
  onAudioSettingsChange: (settings: AudioSettings | null) => void;
}

function durationText(secs: number): string {
  const minutes = Math.floor(secs / 60);
  return `${minutes}:${String(Math.floor(secs - minutes * 60)).padStart(2, "0")}`;
}

export function MusicSettingsPanel({ audioSettings, onAudioSettingsChange }: MusicSettingsPanelProps) {
  const [info, setInfo] = useState<AudioInfo | null>(null);
  const [playing, setPlaying] = useState(false);
  const [progress, setProgress] = useState(0);
  const audioRef = useRef<HTMLAudioElement>(null);
  const musicPath = audioSettings?.music_path ?? null;
  const shown = audioSettings ?? defaultAudioSettings;

  // A new file restarts the preview from its beginning.
  const [seenPath, setSeenPath] = useState(musicPath);
  if (seenPath !== musicPath) {
    setSeenPath(musicPath);
    setPlaying(false);
    setProgress(0);
  }

  const choose = async () => {
    const path = await pickAudio();
    if (!path) return;
    onAudioSettingsChange(withMusicPath(audioSettings, path));
    setInfo(await probeAudio(path));
  };

  const remove = () => {
    audioRef.current?.pause();
    setPlaying(false);
    setProgress(0);
    setInfo(null);
    onAudioSettingsChange(null);
  };

  const change = (patch: Partial<AudioSettings>) => onAudioSettingsChange(withAudioField(audioSettings, patch));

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

  const note = <p className="text-[11.5px] text-ink-5">Audio file mixed underneath all generated videos. MP3, WAV, AAC, or M4A.</p>;

  if (!musicPath) {
    return (
      <div className="space-y-2">
        <button
          type="button"
          onClick={choose}
          className="flex w-full items-center justify-center gap-2 rounded-lg border border-dashed border-white/15 py-3 text-[13px] text-ink-3 hover:border-primary/50 hover:text-ink-2"
        >
          <Music className="size-4" /> Select background music
        </button>
        {note}
      </div>
    );
  }

  const name = fileNameOf(musicPath);
  return (
    <div className="space-y-3">
      <div className="flex items-center gap-2">
        <Music className="size-4 shrink-0 text-primary" />
        {/* A click on the name picks another file; volumes, fade and behaviour stay. */}
        <button
          type="button"
          onClick={choose}
          className="min-w-0 truncate text-left text-[13px] hover:text-primary"
          title={name}
        >
          {name}
        </button>
        {info && (
          <span className="shrink-0 font-mono text-[11px] text-ink-4">
            {durationText(info.duration_secs)} · {info.codec}
          </span>
        )}
        <button
          type="button"
          title="Remove music"
          aria-label="Remove music"
          onClick={remove}
          className="ml-auto flex size-6 shrink-0 items-center justify-center rounded-full text-ink-4 hover:bg-white/10 hover:text-destructive"
        >
          <X className="size-3.5" />
        </button>
      </div>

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
          src={convertFileSrc(musicPath)}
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

      <VolumeRow label="Music Volume" value={shown.music_volume} onChange={(v) => change({ music_volume: v })} />
      <VolumeRow
        label="Original Audio Volume"
        value={shown.original_volume}
        onChange={(v) => change({ original_volume: v })}
      />

      <div className="flex items-center gap-2">
        <Checkbox id="fade-out" checked={shown.fade_out} onCheckedChange={(c) => change({ fade_out: c === true })} />
        <Label htmlFor="fade-out" className="text-[13px] font-normal">
          Fade out music at end (last 2 seconds)
        </Label>
      </div>

      <div className="space-y-2">
        <div className="text-[12px] text-ink-3">Music Behavior</div>
        <RadioGroup
          value={shown.music_behavior}
          onValueChange={(v) => change({ music_behavior: v as MusicBehavior })}
          className="gap-2"
        >
          {musicBehaviorOptions.map((o) => (
            <div key={o.value} className="flex items-center gap-2">
              <RadioGroupItem value={o.value} id={`music-${o.value}`} />
              <Label
                htmlFor={`music-${o.value}`}
                className={cn("text-[12.5px] font-normal", shown.music_behavior === o.value ? "text-foreground" : "text-warm")}
              >
                {o.label}
              </Label>
            </div>
          ))}
        </RadioGroup>
      </div>
      {note}
    </div>
  );
}

function VolumeRow({ label, value, onChange }: { label: string; value: number; onChange: (v: number) => void }) {
  return (
    <div className="space-y-1.5">
      <div className="flex justify-between text-[12px]">
        <span className="text-ink-3">{label}</span>
        <span className="font-mono text-ink-2">{value}%</span>
      </div>
      <Slider value={[value]} min={0} max={100} step={1} onValueChange={(v) => onChange(v[0] ?? value)} aria-label={label} />
    </div>
  );
}
