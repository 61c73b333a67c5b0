// Local files for the screens: the address under which a screen shows one (thumbnails, clip and
// music previews, the poster image), which the host serves, and whether one is there at all.
import { fs } from "@/platform";

export { convertFileSrc } from "@/platform";

/** Whether the file is gone; null when the page may not ask about its folder, or asking failed. */
export async function isFileMissing(path: string): Promise<boolean | null> {
  try {
    return !(await fs.exists(path));
  } catch {
    return null;
  }
}
