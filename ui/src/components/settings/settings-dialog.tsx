// The project's output settings. Every control applies its change at once;
// there is no cancel.
import { Button } from "@/components/ui/button";
import { Dialog, DialogBody, DialogContent, DialogFooter, DialogHeader, DialogTitle } from "@/components/ui/dialog";
import type { ProjectSettings } from "@/lib/types";
import { MusicSettingsPanel } from "./music-settings-panel";
import { NamingPatternField } from "./naming-pattern-field";
import { OutputFolderField } from "./output-folder-field";
import { OutputResolutionField } from "./output-resolution-field";
import { PosterImageField } from "./poster-image-field";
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

  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent className="max-h-[86vh] max-w-[520px]">
        <DialogHeader>
          <DialogTitle>Settings</DialogTitle>
        </DialogHeader>
        <DialogBody className="space-y-[22px]">
          <SettingsRow label="Output Directory" first>
            <OutputFolderField folder={settings.output_dir} onChange={(output_dir) => set({ output_dir })} />
          </SettingsRow>
          <SettingsRow label="Video Thumbnail">
            <PosterImageField path={settings.thumbnail_path} onChange={(thumbnail_path) => set({ thumbnail_path })} />
          </SettingsRow>
          <SettingsRow label="Background Music">
            <MusicSettingsPanel
              audioSettings={settings.audio_settings}
              onAudioSettingsChange={(audio_settings) => set({ audio_settings })}
            />
          </SettingsRow>
          <SettingsRow label="Naming Pattern">
            <NamingPatternField mode={settings.naming_mode} pattern={settings.naming_pattern} onChange={set} />
          </SettingsRow>
          <SettingsRow label="Output Resolution">
            <OutputResolutionField size={settings} hasMismatchedClips={hasMismatchedClips} onChange={set} />
          </SettingsRow>
        </DialogBody>
        <DialogFooter>
          <Button onClick={() => onOpenChange(false)}>Done</Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
