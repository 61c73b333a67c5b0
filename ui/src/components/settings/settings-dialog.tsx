// The project's output settings. Every control applies its change at once;
// there is no cancel.
import { FolderOpen, ImageIcon, X } from "lucide-react";
import { Button } from "@/components/ui/button";
import { Dialog, DialogBody, DialogContent, DialogFooter, DialogHeader, DialogTitle } from "@/components/ui/dialog";
import { Input } from "@/components/ui/input";
import { ToggleChip } from "@/components/ui/toggle-chip";
import { convertFileSrc } from "@/services/local-files";
import { fileNameOf, shortenFileName } from "@/lib/format";
import { isNamingPatternValid, readSizeField, resolutionPresets } from "@/lib/settings";
import type { ProjectSettings } from "@/lib/types";
import { pickFolder, pickImage } from "@/services/pickers";
import { MusicSettingsPanel } from "./music-settings-panel";
import { SettingsRow } from "./settings-row";

export interface SettingsDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  settings: ProjectSettings;
  onSettingsChange: (settings: ProjectSettings) => void;
  hasMismatchedClips: boolean;
}

export function SettingsDialog({ open, onOpenChange, settings, onSettingsChange, hasMismatchedClips }: SettingsDialogProps) {
  const set = (patch: Partial<ProjectSettings>) => onSettingsChange({ ...settings, ...patch });

  const chooseFolder = async () => {
    const dir = await pickFolder();
    if (dir) set({ output_dir: dir });
  };
  const chooseImage = async () => {
    const path = await pickImage();
    if (path) set({ thumbnail_path: path });
  };

  const patternValid = isNamingPatternValid(settings.naming_pattern);
  const posterName = settings.thumbnail_path ? fileNameOf(settings.thumbnail_path) : "";

  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent className="max-h-[86vh] max-w-[520px]">
        <DialogHeader>
          <DialogTitle>Settings</DialogTitle>
        </DialogHeader>
        <DialogBody className="space-y-[22px]">
          <SettingsRow label="Output Directory" first>
            <div className="flex gap-2">
              <div
                className="flex h-9 min-w-0 flex-1 items-center rounded-lg border bg-white/[0.03] px-3 font-mono text-[12px]"
                title={settings.output_dir || undefined}
              >
                {settings.output_dir ? (
                  <span className="truncate">{settings.output_dir}</span>
                ) : (
                  <span className="text-ink-5">Select output directory…</span>
                )}
              </div>
              <Button variant="outline" size="icon" title="Choose folder" aria-label="Choose folder" onClick={chooseFolder}>
                <FolderOpen />
              </Button>
            </div>
          </SettingsRow>

          <SettingsRow label="Video Thumbnail">
            {settings.thumbnail_path ? (
              <div className="flex items-center gap-3">
                <div className="relative aspect-video w-24 shrink-0 overflow-hidden rounded-md bg-black">
                  <img src={convertFileSrc(settings.thumbnail_path)} alt="Thumbnail" className="size-full object-cover" />
                  <button
                    type="button"
                    title="Remove thumbnail"
                    aria-label="Remove thumbnail"
                    onClick={() => set({ thumbnail_path: null })}
                    className="absolute top-1 right-1 flex size-5 items-center justify-center rounded-full bg-black/70 text-ink-2 hover:text-destructive"
                  >
                    <X className="size-3" />
                  </button>
                </div>
                <div className="min-w-0 space-y-1">
                  <div className="truncate text-[12.5px]" title={posterName}>
                    {shortenFileName(posterName)}
                  </div>
                  <Button variant="link" size="xs" className="px-0" onClick={chooseImage}>
                    Change image
                  </Button>
                </div>
              </div>
            ) : (
              <button
                type="button"
                onClick={chooseImage}
                className="flex w-full items-center justify-center gap-2 rounded-lg border border-dashed border-white/15 py-3 text-[13px] text-ink-3 hover:border-primary/50 hover:text-ink-2"
              >
                <ImageIcon className="size-4" /> Select thumbnail image
              </button>
            )}
            <p className="text-[11.5px] text-ink-5">
              Embedded as a poster image in all generated videos. JPG or PNG recommended.
            </p>
          </SettingsRow>

          <SettingsRow label="Background Music">
            <MusicSettingsPanel
              audioSettings={settings.audio_settings}
              onAudioSettingsChange={(audio_settings) => set({ audio_settings })}
            />
          </SettingsRow>

          <SettingsRow label="Naming Pattern">
            <div className="flex gap-2">
              <ToggleChip active={settings.naming_mode === "template"} onClick={() => set({ naming_mode: "template" })}>
                Template
              </ToggleChip>
              <ToggleChip active={settings.naming_mode === "named"} onClick={() => set({ naming_mode: "named" })}>
                Named
              </ToggleChip>
            </div>
            {settings.naming_mode === "template" ? (
              <div className="space-y-1.5">
                <Input
                  aria-label="Naming pattern"
                  className="font-mono"
                  value={settings.naming_pattern}
                  placeholder="ad_{index}.mp4"
                  aria-invalid={!patternValid}
                  onChange={(e) => set({ naming_pattern: e.target.value })}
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
          </SettingsRow>

          <SettingsRow label="Output Resolution">
            <div className="grid grid-cols-2 gap-2">
              {resolutionPresets.map((p) => (
                <ToggleChip
                  key={p.label}
                  active={settings.target_width === p.width && settings.target_height === p.height}
                  onClick={() => set({ target_width: p.width, target_height: p.height })}
                >
                  {p.label}
                </ToggleChip>
              ))}
            </div>
            <div className="flex items-center gap-2">
              <SizeField
                label="Width"
                value={settings.target_width}
                fallback={1920}
                onChange={(target_width) => set({ target_width })}
              />
              <span className="text-ink-4">x</span>
              <SizeField
                label="Height"
                value={settings.target_height}
                fallback={1080}
                onChange={(target_height) => set({ target_height })}
              />
            </div>
            {hasMismatchedClips && (
              <div className="space-y-2 rounded-lg border border-primary/20 bg-primary/[0.06] p-3">
                <div className="text-[12px] font-medium text-ink-2">Scale Mode</div>
                <div className="flex gap-2">
                  <ToggleChip active={settings.scale_mode === "fit"} onClick={() => set({ scale_mode: "fit" })}>
                    Fit
                  </ToggleChip>
                  <ToggleChip active={settings.scale_mode === "cover"} onClick={() => set({ scale_mode: "cover" })}>
                    Cover
                  </ToggleChip>
                </div>
                <p className="text-[11.5px] text-ink-4">
                  Fit adds black bars to preserve the full frame. Cover crops edges to fill the frame.
                </p>
              </div>
            )}
          </SettingsRow>
        </DialogBody>
        <DialogFooter>
          <Button onClick={() => onOpenChange(false)}>Done</Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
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
