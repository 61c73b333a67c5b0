// The native dialogs and probes the screens ask for, in one place so no
// component talks to the bridge itself. A cancelled dialog answers null.
import { dialog, errorText, invoke } from "@/platform";
import type { AudioInfo } from "@/lib/types";

export function pickFolder(title?: string): Promise<string | null> {
  return dialog.open({ directory: true, multiple: false, ...(title ? { title } : {}) });
}

export function pickImage(): Promise<string | null> {
  return dialog.open({
    multiple: false,
    filters: [{ name: "Image", extensions: ["jpg", "jpeg", "png", "webp", "bmp"] }],
  });
}

export function pickAudio(): Promise<string | null> {
  return dialog.open({ multiple: false, filters: [{ name: "Audio", extensions: ["mp3", "wav", "aac", "m4a"] }] });
}

/** The probe of a music file, or null (the error goes to the console). */
export async function probeAudio(path: string): Promise<AudioInfo | null> {
  try {
    return await invoke("get_audio_info", { path });
  } catch (e) {
    console.error("Failed to get audio info:", errorText(e));
    return null;
  }
}
