// How the music meets the clips: the two volumes, the fade at the end and the music's behaviour
// when its length differs from the video's.
import { Checkbox } from "@/components/ui/checkbox";
import { Label } from "@/components/ui/label";
import { RadioGroup, RadioGroupItem } from "@/components/ui/radio-group";
import { Slider } from "@/components/ui/slider";
import { cn } from "@/lib/utils";
import { musicBehaviorOptions } from "@/lib/settings";
import type { AudioSettings, MusicBehavior } from "@/lib/types";

export interface MusicMixControlsProps {
  shown: AudioSettings;
  onChange: (patch: Partial<AudioSettings>) => void;
}

export function MusicMixControls({ shown, onChange }: MusicMixControlsProps) {
  return (
    <>
      <VolumeRow label="Music Volume" value={shown.music_volume} onChange={(v) => onChange({ music_volume: v })} />
      <VolumeRow
        label="Original Audio Volume"
        value={shown.original_volume}
        onChange={(v) => onChange({ original_volume: v })}
      />

      <div className="flex items-center gap-2">
        <Checkbox id="fade-out" checked={shown.fade_out} onCheckedChange={(c) => onChange({ fade_out: c === true })} />
        <Label htmlFor="fade-out" className="text-[13px] font-normal">
          Fade out music at end (last 2 seconds)
        </Label>
      </div>

      <div className="space-y-2">
        <div className="text-[12px] text-ink-3">Music Behavior</div>
        <RadioGroup
          value={shown.music_behavior}
          onValueChange={(v) => onChange({ music_behavior: v as MusicBehavior })}
          className="gap-2"
        >
          {musicBehaviorOptions.map((o) => (
            <div key={o.value} className="flex items-center gap-2">
              <RadioGroupItem value={o.value} id={`music-${o.value}`} />
              <Label
                htmlFor={`music-${o.value}`}
                className={cn("text-[12.5px] font-normal", shown.music_behavior === o.value ? "text-foreground" : "text-warm")}
              >
                {o.label}
              </Label>
            </div>
          ))}
        </RadioGroup>
      </div>
    </>
  );
}

function VolumeRow({ label, value, onChange }: { label: string; value: number; onChange: (v: number) => void }) {
  return (
    <div className="space-y-1.5">
      <div className="flex justify-between text-[12px]">
        <span className="text-ink-3">{label}</span>
        <span className="font-mono text-ink-2">{value}%</span>
      </div>
      <Slider value={[value]} min={0} max={100} step={1} onValueChange={(v) => onChange(v[0] ?? value)} aria-label={label} />
    </div>
  );
}
