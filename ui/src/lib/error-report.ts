// Texts of the generation errors dialog and of its troubleshooting mail.
import type { GenerateResult } from "./types";

/** The dialog's line about how many combinations failed. */
export function failureSummary(result: GenerateResult): string {
  const recordCount = result.records.length;
  if (recordCount > 0) {
    return `${result.failed_count} of ${result.failed_count + recordCount} combination(s) failed.`;
  }
  return `All ${result.failed_count} combination(s) failed to generate.`;
}

export const TROUBLESHOOT_SUBJECT = "Morvale — Generation Error Report";

export function troubleshootBody(
  result: GenerateResult | null,
  ffmpegVersion: string,
  platform: string,
): string {
  const failed = result?.failed_count ?? 0;
  const total = failed + (result?.records.length ?? 0);
  const lines = [
    "Hi Morvale team,",
    "",
    "I encountered errors during video generation.",
    "",
    `Failed: ${failed} of ${total} combination(s)`,
    "",
    "Error details:",
    ...(result?.errors ?? []),
    "",
    `Platform: ${platform}`,
    `App version: ${ffmpegVersion ? `FFmpeg ${ffmpegVersion}` : "unknown"}`,
    "",
    "Steps to reproduce:",
    "(please describe what you did)",
  ];
  return lines.join("\n") + "\n";
}

/** A mailto link; encodeURIComponent leaves exactly A–Z a–z 0–9 - _ . ! ~ * ' ( ) as they are. */
export function troubleshootMailUrl(
  supportEmail: string,
  result: GenerateResult | null,
  ffmpegVersion: string,
  platform: string,
): string {
  const subject = encodeURIComponent(TROUBLESHOOT_SUBJECT);
  const body = encodeURIComponent(troubleshootBody(result, ffmpegVersion, platform));
  return `mailto:${supportEmail}?subject=${subject}&body=${body}`;
}
