// Background music: choose a file, preview it, and set volumes, fade and
// how the music meets the video's length.
import { useState } from "react";
import { Music, X } from "lucide-react";
import { fileNameOf } from "@/lib/format";
import { defaultAudioSettings, withAudioField, withMusicPath } from "@/lib/settings";
import type { AudioInfo, AudioSettings } from "@/lib/types";
import { pickAudio, probeAudio } from "@/services/pickers";
import { ChooseFileButton } from "./choose-file-button";
import { MusicMixControls } from "./music-mix-controls";
import { MusicPreview } from "./music-preview";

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
  const musicPath = audioSettings?.music_path ?? null;

  const choose = async () => {
    const path = await pickAudio();
    if (!path) return;
    onAudioSettingsChange(withMusicPath(audioSettings, path));
    setInfo(await probeAudio(path));
  };
  const remove = () => {
    setInfo(null);
    onAudioSettingsChange(null);
  };
  const change = (patch: Partial<AudioSettings>) => onAudioSettingsChange(withAudioField(audioSettings, patch));

  const note = <p className="text-[11.5px] text-ink-5">Audio file mixed underneath all generated videos. MP3, WAV, AAC, or M4A.</p>;

  if (!musicPath) {
    return (
      <div className="space-y-2">
        <ChooseFileButton icon={Music} label="Select background music" onClick={choose} />
        {note}
      </div>
    );
  }

  return (
    <div className="space-y-3">
      <MusicFileLine path={musicPath} info={info} onChoose={choose} onRemove={remove} />
      <MusicPreview key={musicPath} path={musicPath} />
      <MusicMixControls shown={audioSettings ?? defaultAudioSettings} onChange={change} />
      {note}
    </div>
  );
}

interface MusicFileLineProps {
  path: string;
  info: AudioInfo | null;
  onChoose: () => void;
  onRemove: () => void;
}

function MusicFileLine({ path, info, onChoose, onRemove }: MusicFileLineProps) {
  const name = fileNameOf(path);
  return (
    <div className="flex items-center gap-2">
      <Music className="size-4 shrink-0 text-primary" />
      {/* A click on the name picks another file; volumes, fade and behaviour stay. */}
      <button type="button" onClick={onChoose} className="min-w-0 truncate text-left text-[13px] hover:text-primary" title={name}>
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
        onClick={onRemove}
        className="ml-auto flex size-6 shrink-0 items-center justify-center rounded-full text-ink-4 hover:bg-white/10 hover:text-destructive"
      >
        <X className="size-3.5" />
      </button>
    </div>
  );
}
