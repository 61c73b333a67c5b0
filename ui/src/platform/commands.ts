import { call } from "./bridge";
import type {
  AppNotification,
  AudioInfo,
  ClipInfo,
  CombinationRecord,
  GenerateConfig,
  GenerateResult,
  OnboardingState,
  SystemFontFamily,
} from "@/lib/types";

/** The program's own commands: argument object and answer of each, typed once. */
export interface CommandMap {
  export_csv: { args: { records: CombinationRecord[]; outputPath: string }; result: null };
  save_project: { args: { path: string; project: unknown }; result: null };
  load_project: { args: { path: string }; result: unknown };
  open_in_finder: { args: { path: string }; result: null };
  get_clip_info: { args: { path: string }; result: ClipInfo };
  get_audio_info: { args: { path: string }; result: AudioInfo };
  generate_thumbnail: { args: { videoPath: string; outputPath: string }; result: string };
  get_ffmpeg_version: { args: Record<string, never>; result: string };
  cancel_generation: { args: Record<string, never>; result: null };
  list_system_fonts: { args: Record<string, never>; result: SystemFontFamily[] };
  generate_combinations: { args: { config: GenerateConfig }; result: GenerateResult };
  /** The planned output names of a run under which something exists already. */
  find_existing_outputs: { args: { config: GenerateConfig }; result: string[] };
  get_demo_clip_path: { args: { filename: string }; result: string };
  get_temp_output_dir: { args: Record<string, never>; result: string };
  get_thumbnail_dir: { args: Record<string, never>; result: string };
  read_onboarding_state: { args: Record<string, never>; result: OnboardingState };
  save_onboarding_state: { args: { state: OnboardingState }; result: null };
  fetch_notifications: { args: Record<string, never>; result: AppNotification[] };
  dismiss_notification: { args: { id: string }; result: null };
}

export type CommandName = keyof CommandMap;

type ArgsOf<K extends CommandName> = CommandMap[K]["args"];

/** Calls a program command; rejects with the command's error text, unchanged. */
export function invoke<K extends CommandName>(
  cmd: K,
  ...args: ArgsOf<K> extends Record<string, never> ? [] : [ArgsOf<K>]
): Promise<CommandMap[K]["result"]> {
  return call(cmd, args[0] ?? {}) as Promise<CommandMap[K]["result"]>;
}
