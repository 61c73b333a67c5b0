// A new project's settings for tests, with the fields a test cares about changed.
import { DEFAULT_SETTINGS } from "@/lib/project";
import type { ProjectSettings } from "@/lib/types";

export function settingsWith(changes: Partial<ProjectSettings> = {}): ProjectSettings {
  return { ...DEFAULT_SETTINGS, ...changes };
}
