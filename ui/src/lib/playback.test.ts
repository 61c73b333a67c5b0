import { describe, expect, it } from "vitest";
import { notPlayedReason } from "./playback";

describe("notPlayedReason", () => {
  const cases: [string, boolean | null, { code: number; message: string } | null, string][] = [
    ["a missing file, whatever the player said", true, { code: 4, message: "" }, "The file is missing: /v/a.mp4"],
    ["an unsupported format", false, { code: 4, message: "" }, "Its format or codec is not one the preview can play."],
    ["a decode failure with the player's message", null, { code: 3, message: " PIPELINE_ERROR_DECODE " }, "Its picture or sound could not be decoded. (PIPELINE_ERROR_DECODE)"],
    ["a read failure", false, { code: 2, message: "" }, "The file could not be read."],
    ["a stopped load", false, { code: 1, message: "" }, "Loading it was stopped."],
    ["an unknown code with a message", false, { code: 9, message: "odd" }, "The player gave no reason. (odd)"],
    ["no error at all", null, null, "The player gave no reason."],
  ];
  it.each(cases)("%s", (_name, missing, error, expected) => {
    expect(notPlayedReason("/v/a.mp4", missing, error)).toBe(expected);
  });
});
