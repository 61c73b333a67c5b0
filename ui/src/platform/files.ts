import { bridge } from "./bridge";

/**
 * The address under which the page may load a local file (thumbnails, clip and music previews,
 * the poster image). Without the host (tests, a plain browser) it falls back to a file URL,
 * which shows nothing but keeps the page working.
 */
export function convertFileSrc(path: string): string {
  const b = bridge();
  if (b) return b.convertFileSrc(path);
  return "file://" + path.split("/").map(encodeURIComponent).join("/");
}
