import { describe, expect, it } from "vitest";
import { failureSummary, troubleshootBody, troubleshootMailUrl } from "./error-report";
import type { CombinationRecord, GenerateResult } from "./types";

const record = (n: number): CombinationRecord => ({
  filename: `ad_${n}.mp4`,
  filepath: `/out/ad_${n}.mp4`,
  sections: [],
  total_duration_sec: 3,
  generated_at: "2026-01-01T00:00:00Z",
});

const result = (records: number, failed: number, errors: string[] = []): GenerateResult => ({
  total_generated: records,
  output_dir: "/out",
  cancelled: false,
  records: Array.from({ length: records }, (_, i) => record(i)),
  failed_count: failed,
  errors,
});

describe("failureSummary", () => {
  it.each([
    [result(3, 2), "2 of 5 combination(s) failed."],
    [result(0, 4), "All 4 combination(s) failed to generate."],
  ])("%#", (r, text) => {
    expect(failureSummary(r)).toBe(text);
  });
});

describe("troubleshooting mail", () => {
  it("lists the errors and the ffmpeg version, ending with a line break", () => {
    const body = troubleshootBody(result(1, 2, ["Failed to probe: x", "Generation cancelled"]), "7.1", "Linux x86_64");
    expect(body).toBe(
      [
        "Hi Morvale team,",
        "",
        "I encountered errors during video generation.",
        "",
        "Failed: 2 of 3 combination(s)",
        "",
        "Error details:",
        "Failed to probe: x",
        "Generation cancelled",
        "",
        "Platform: Linux x86_64",
        "App version: FFmpeg 7.1",
        "",
        "Steps to reproduce:",
        "(please describe what you did)",
        "",
      ].join("\n"),
    );
  });

  it.each([
    ["", "App version: unknown"],
    ["not found", "App version: FFmpeg not found"],
  ])("version %j reads %j", (version, line) => {
    expect(troubleshootBody(null, version, "p").split("\n")).toContain(line);
  });

  it("counts nothing and lists no error lines without a result", () => {
    const lines = troubleshootBody(null, "", "p").split("\n");
    expect(lines).toContain("Failed: 0 of 0 combination(s)");
    expect(lines[lines.indexOf("Error details:") + 1]).toBe("");
  });

  it("percent-encodes subject and body as URI components", () => {
    const url = troubleshootMailUrl("help@example.com", result(0, 1, ["a&b=c"]), "7.1", "Linux");
    expect(url.startsWith("mailto:help@example.com?subject=Morvale%20%E2%80%94%20Generation%20Error%20Report&body=")).toBe(true);
    const body = url.slice(url.indexOf("&body=") + 6);
    expect(body).not.toMatch(/[&= \n]/);
    expect(decodeURIComponent(body)).toContain("a&b=c\n");
    expect(encodeURIComponent("-_.!~*'()")).toBe("-_.!~*'()");
  });
});
