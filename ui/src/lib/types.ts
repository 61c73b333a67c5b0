// The records the page exchanges with the back-end, in their JSON shapes. Field names keep the
// back-end's snake_case so a record can be sent or stored exactly as it is held.

export type OverlayFont = "grotesk" | "mono" | "serif" | "sans" | "system";
export type OverlayAlign = "left" | "center" | "right";
export type ScaleMode = "fit" | "cover";
export type MusicBehavior = "loop" | "play_once" | "trim";
export type NamingMode = "template" | "named";

export interface SystemFontFamily {
  family: string;
  ass_family: string;
  files: string[];
  weights: number[];
  scale: number;
}

export interface TextLayer {
  id: string;
  text: string;
  font: OverlayFont;
  weight: number;
  align: OverlayAlign;
  size: number;
  x: number;
  y: number;
  rotation: number;
  color: string;
  opacity: number;
  tracking: number;
  shadow: boolean;
  stroke: boolean;
  box: boolean;
  system_font: SystemFontFamily | null;
}

export interface TextVariant {
  id: string;
  name: string;
  layers: TextLayer[];
}

export interface ClipInfo {
  path: string;
  duration_secs: number;
  width: number;
  height: number;
  fps: number;
  codec: string;
  has_audio: boolean;
}

export interface AudioInfo {
  path: string;
  duration_secs: number;
  codec: string;
  sample_rate: number;
  channels: number;
}

export interface AudioSettings {
  music_path: string | null;
  music_volume: number;
  original_volume: number;
  fade_out: boolean;
  music_behavior: MusicBehavior;
}

/** A clip as the page keeps it: the back-end's `Clip` plus `id`, `info`, `thumbnail` and `missing`. */
export interface Clip {
  id: string;
  path: string;
  display_name: string;
  info?: ClipInfo;
  thumbnail?: string;
  trim_start_secs?: number;
  trim_end_secs?: number;
  text_variants?: TextVariant[];
  /** The file was not there when the page last looked (page state only, never saved). */
  missing?: boolean;
}

export interface Section {
  id: string;
  name: string;
  clips: Clip[];
  text_variants?: TextVariant[];
}

export interface ProjectSettings {
  output_dir: string;
  naming_pattern: string;
  naming_mode: NamingMode;
  target_width: number;
  target_height: number;
  scale_mode: ScaleMode;
  thumbnail_path: string | null;
  audio_settings: AudioSettings | null;
}

/** The ".vcproj" document: built and read by the page, stored as-is by the back-end. */
export interface ProjectDocument {
  name: string;
  sections: Section[];
  settings: ProjectSettings;
}

/** A clip as generate_combinations reads it: without the page's `id`, `info` and `thumbnail`. */
export interface ConfigClip {
  path: string;
  display_name: string;
  trim_start_secs?: number;
  trim_end_secs?: number;
  text_variants: TextVariant[];
}

export interface ConfigSection {
  id: string;
  name: string;
  clips: ConfigClip[];
  text_variants: TextVariant[];
}

export interface GenerateConfig {
  sections: ConfigSection[];
  output_dir: string;
  naming_pattern: string;
  target_width: number;
  target_height: number;
  scale_mode: ScaleMode;
  thumbnail_path: string | null;
  audio_settings: AudioSettings | null;
}

export interface SectionClipPair {
  section_name: string;
  clip_display_name: string;
  clip_path: string;
  variant_name: string | null;
  section_variant_name: string | null;
}

export interface CombinationRecord {
  filename: string;
  filepath: string;
  sections: SectionClipPair[];
  total_duration_sec: number | null;
  generated_at: string | null;
}

export interface GenerationProgress {
  current: number;
  total: number;
  current_file: string;
}

export interface GenerateResult {
  total_generated: number;
  output_dir: string;
  cancelled: boolean;
  records: CombinationRecord[];
  failed_count: number;
  errors: string[];
}

export interface AppNotification {
  id: string;
  title: string;
  body: string;
  kind: string;
  display: string;
  cta_label: string | null;
  cta_url: string | null;
  date: string | null;
}

export interface OnboardingState {
  demo_loaded: boolean;
  demo_generated: boolean;
  own_project_started: boolean;
  add_section_tooltip_shown: boolean;
}

/** One filter of a native file dialog: its name and the extensions it shows, without dots. */
export interface DialogFilter {
  name: string;
  extensions: string[];
}
