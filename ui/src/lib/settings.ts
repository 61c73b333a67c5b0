// Tables and rules of the Settings dialog and its music panel.
import type { AudioSettings, MusicBehavior, ProjectSettings, Section } from "./types";

/** What a project gets when its first music file is chosen. */
export const defaultAudioSettings: AudioSettings = {
  music_path: null,
  music_volume: 30,
  original_volume: 70,
  fade_out: true,
  music_behavior: "loop",
};

export const musicBehaviorOptions: { value: MusicBehavior; label: string }[] = [
  { value: "loop", label: "Loop — repeat music to match video length" },
  { value: "play_once", label: "Play once — music stops, clip audio continues" },
  { value: "trim", label: "Trim — cut video to match music length" },
];

export const resolutionPresets: { label: string; width: number; height: number }[] = [
  { label: "1080p (1920x1080)", width: 1920, height: 1080 },
  { label: "720p (1280x720)", width: 1280, height: 720 },
  { label: "4K (3840x2160)", width: 3840, height: 2160 },
  { label: "Square (1080x1080)", width: 1080, height: 1080 },
  { label: "9:16 (1080x1920)", width: 1080, height: 1920 },
];

export const INDEX_TOKEN = "{index}";

/** The template must number its files, or every output would get the same name. */
export function isNamingPatternValid(pattern: string): boolean {
  return pattern.includes(INDEX_TOKEN);
}

/**
 * A size field's value as an integer (its whole-number part); an empty,
 * unreadable or zero entry falls back to the default size.
 */
export function readSizeField(text: string, fallback: number): number {
  const n = parseInt(text, 10);
  return Number.isNaN(n) || n === 0 ? fallback : n;
}

/** A newly chosen music file keeps the volumes, fade and behaviour already set. */
export function withMusicPath(current: AudioSettings | null, path: string): AudioSettings {
  return { ...(current ?? defaultAudioSettings), music_path: path };
}

/** One changed music field on top of the shown settings. */
export function withAudioField(
  current: AudioSettings | null,
  patch: Partial<AudioSettings>,
): AudioSettings {
  return { ...(current ?? defaultAudioSettings), ...patch };
}

/** Some probed clip does not have the target frame size. */
export function hasMismatchedClips(sections: Section[], settings: ProjectSettings): boolean {
  return sections.some((section) =>
    section.clips.some(
      (clip) =>
        clip.info !== undefined &&
        clip.info !== null &&
        (clip.info.width !== settings.target_width || clip.info.height !== settings.target_height),
    ),
  );
}
