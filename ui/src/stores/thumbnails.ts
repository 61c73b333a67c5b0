// Clip thumbnails live in the user's own thumbnail folder, which the back-end names and creates
// (in the user's cache folder, so they outlive a restart and no other user can reach them).
import { invoke } from "@/platform";
import { thumbnailPathFor } from "@/lib/project";

/** The user's thumbnail folder; rejects with the back-end's text when it cannot be made. */
export function thumbnailFolder(): Promise<string> {
  return invoke("get_thumbnail_dir");
}

/** Makes the clip's thumbnail in the thumbnail folder and answers its path. */
export async function makeThumbnail(videoPath: string, clipId: string, folder?: string): Promise<string> {
  const outputPath = thumbnailPathFor(folder ?? (await thumbnailFolder()), clipId);
  await invoke("generate_thumbnail", { videoPath, outputPath });
  return outputPath;
}
