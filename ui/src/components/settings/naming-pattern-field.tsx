// How output files are named: a template that must hold {index}, or the section and clip names.
import { Input } from "@/components/ui/input";
import { ToggleChip } from "@/components/ui/toggle-chip";
import { isNamingPatternValid } from "@/lib/settings";
import type { ProjectSettings } from "@/lib/types";

export interface NamingPatternFieldProps {
  mode: ProjectSettings["naming_mode"];
  pattern: string;
  onChange: (patch: Partial<Pick<ProjectSettings, "naming_mode" | "naming_pattern">>) => void;
}

export function NamingPatternField({ mode, pattern, onChange }: NamingPatternFieldProps) {
  const patternValid = isNamingPatternValid(pattern);
  return (
    <>
      <div className="flex gap-2">
        <ToggleChip active={mode === "template"} onClick={() => onChange({ naming_mode: "template" })}>
          Template
        </ToggleChip>
        <ToggleChip active={mode === "named"} onClick={() => onChange({ naming_mode: "named" })}>
          Named
        </ToggleChip>
      </div>
      {mode === "template" ? (
        <div className="space-y-1.5">
          <Input
            aria-label="Naming pattern"
            className="font-mono"
            value={pattern}
            placeholder="ad_{index}.mp4"
            aria-invalid={!patternValid}
            onChange={(e) => onChange({ naming_pattern: e.target.value })}
          />
          {!patternValid && (
            <p className="text-[11.5px] text-destructive" role="alert">
              Pattern must include {"{index}"} so each output file gets a unique name.
            </p>
          )}
          <p className="text-[11.5px] text-ink-5">
            Use {"{index}"} for number, {"{sections}"} for section-clip names, {"{variant}"} for the text overlay
            variants (clip, then section)
          </p>
        </div>
      ) : (
        <div className="space-y-1.5">
          <div className="rounded-lg border bg-white/[0.03] px-3 py-2 font-mono text-[11.5px] break-all text-ink-2">
            Hook-ClipA-Variant2_Body-ClipB_CTA-ClipC.mp4
          </div>
          <p className="text-[11.5px] text-ink-5">
            Files are named using section and clip names, e.g. SectionName-ClipFile joined with underscores. Text
            overlay variants append the variant name (clip variant, then section variant).
          </p>
        </div>
      )}
    </>
  );
}
