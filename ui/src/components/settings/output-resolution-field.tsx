// The output frame size: presets, the two size fields and, when some clip differs from that size,
// how clips are scaled into it.
import { Input } from "@/components/ui/input";
import { ToggleChip } from "@/components/ui/toggle-chip";
import { readSizeField, resolutionPresets } from "@/lib/settings";
import type { ProjectSettings } from "@/lib/types";

type OutputSize = Pick<ProjectSettings, "target_width" | "target_height" | "scale_mode">;

export interface OutputResolutionFieldProps {
  size: OutputSize;
  hasMismatchedClips: boolean;
  onChange: (patch: Partial<OutputSize>) => void;
}

export function OutputResolutionField({ size, hasMismatchedClips, onChange }: OutputResolutionFieldProps) {
  return (
    <>
      <div className="grid grid-cols-2 gap-2">
        {resolutionPresets.map((p) => (
          <ToggleChip
            key={p.label}
            active={size.target_width === p.width && size.target_height === p.height}
            onClick={() => onChange({ target_width: p.width, target_height: p.height })}
          >
            {p.label}
          </ToggleChip>
        ))}
      </div>
      <div className="flex items-center gap-2">
        <SizeField
          label="Width"
          value={size.target_width}
          fallback={1920}
          onChange={(target_width) => onChange({ target_width })}
        />
        <span className="text-ink-4">x</span>
        <SizeField
          label="Height"
          value={size.target_height}
          fallback={1080}
          onChange={(target_height) => onChange({ target_height })}
        />
      </div>
      {hasMismatchedClips && (
        <div className="space-y-2 rounded-lg border border-primary/20 bg-primary/[0.06] p-3">
          <div className="text-[12px] font-medium text-ink-2">Scale Mode</div>
          <div className="flex gap-2">
            <ToggleChip active={size.scale_mode === "fit"} onClick={() => onChange({ scale_mode: "fit" })}>
              Fit
            </ToggleChip>
            <ToggleChip active={size.scale_mode === "cover"} onClick={() => onChange({ scale_mode: "cover" })}>
              Cover
            </ToggleChip>
          </div>
          <p className="text-[11.5px] text-ink-4">
            Fit adds black bars to preserve the full frame. Cover crops edges to fill the frame.
          </p>
        </div>
      )}
    </>
  );
}

/**
 * A size field shows what is stored; an empty or zero entry puts the default
 * back at once (the stored size is never left without a value).
 */
function SizeField({
  label,
  value,
  fallback,
  onChange,
}: {
  label: string;
  value: number;
  fallback: number;
  onChange: (v: number) => void;
}) {
  return (
    <Input
      aria-label={label}
      type="number"
      inputMode="numeric"
      className="w-[82px] font-mono"
      value={String(value)}
      onChange={(e) => onChange(readSizeField(e.target.value, fallback))}
    />
  );
}
