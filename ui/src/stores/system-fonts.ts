// The installed font families, scanned once by the back-end and cached here
// for the page's life after the first successful answer.
import { errorText, invoke } from "@/platform";
import type { SystemFontFamily } from "@/lib/types";

let cache: SystemFontFamily[] | null = null;

export function cachedSystemFonts(): SystemFontFamily[] | null {
  return cache;
}

/**
 * Fetches the list; a failure rejects with the text to show in its place (a string) and leaves
 * the cache empty.
 */
export async function loadSystemFonts(): Promise<SystemFontFamily[]> {
  try {
    const fonts = await invoke("list_system_fonts");
    cache = fonts;
    return fonts;
  } catch (e) {
    throw errorText(e);
  }
}

/** For tests: forget the cached list. */
export function resetSystemFontsCache(): void {
  cache = null;
}
