// What the clip preview says when its video cannot be played: the player's own error (a code and,
// from some engines, a message), or a file that is not there.

/** A media element's error as the page sees it (the fields of the DOM's MediaError). */
export interface PlaybackError {
  code: number;
  message: string;
}

export const NOT_PLAYED_TITLE = "This clip could not be played";

const REASONS: Record<number, string> = {
  1: "Loading it was stopped.",
  2: "The file could not be read.",
  3: "Its picture or sound could not be decoded.",
  4: "Its format or codec is not one the preview can play.",
};

/** Why the preview could not play the clip at path: missing is whether its file is gone (null: unknown). */
export function notPlayedReason(path: string, missing: boolean | null, error: PlaybackError | null): string {
  if (missing) return `The file is missing: ${path}`;
  const reason = (error && REASONS[error.code]) ?? "The player gave no reason.";
  const detail = error?.message.trim();
  return detail ? `${reason} (${detail})` : reason;
}
