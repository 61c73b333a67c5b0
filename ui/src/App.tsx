// The page: creates the stores once and wires them to the screens.
import { useCallback, useEffect, useRef, useState } from "react";
import { ProjectBoard } from "@/components/board/project-board";
import { ClipPreviewDialog } from "@/components/clip-preview-dialog";
import { FfmpegStatusBadge } from "@/components/ffmpeg-status-badge";
import { GenerateBar } from "@/components/generate-bar";
import { GenerationErrorsDialog } from "@/components/generation-errors-dialog";
import { HeaderBar } from "@/components/header-bar";
import { DemoBanner } from "@/components/notifications/demo-banner";
import { DemoOffer } from "@/components/notifications/demo-offer";
import { NotificationBanner } from "@/components/notifications/notification-banner";
import { NotificationDialog } from "@/components/notifications/notification-dialog";
import { OverlayEditor } from "@/components/overlay/overlay-editor";
import { ProjectFileErrorDialog } from "@/components/project-file-error-dialog";
import { SettingsDialog } from "@/components/settings/settings-dialog";
import { canGenerate } from "@/lib/generation";
import { countSectionRenders } from "@/lib/combinations";
import { hasMismatchedClips } from "@/lib/settings";
import { modalGateOpen, resolveOverlaySubject, type OverlayTarget } from "@/lib/shell";
import type { Clip, GenerateResult } from "@/lib/types";
import { pickFolder } from "@/stores/pickers";
import { useFfmpegVersion } from "@/stores/use-ffmpeg-version";
import { exportRecordsCsv, openFolder, useGeneration } from "@/stores/use-generation";
import { useNotifications } from "@/stores/use-notifications";
import { useOnboarding } from "@/stores/use-onboarding";
import { useProject } from "@/stores/use-project";

export function App() {
  const project = useProject();
  const generation = useGeneration();
  const onboarding = useOnboarding(project);
  const notifications = useNotifications();
  const ffmpegVersion = useFfmpegVersion();

  const [settingsOpen, setSettingsOpen] = useState(false);
  const [previewTarget, setPreviewTarget] = useState<{ clip: Clip; sectionId: string } | null>(null);
  const [overlayTarget, setOverlayTarget] = useState<OverlayTarget | null>(null);
  const [errorsDialogOpen, setErrorsDialogOpen] = useState(false);
  const [handledResult, setHandledResult] = useState<GenerateResult | null>(null);
  const demoMarkedFor = useRef<GenerateResult | null>(null);

  const { sections, settings } = project;
  const { result } = generation;
  const { isDemoProject, markDemoGenerated } = onboarding;

  // Each new result is handled once: failures open the errors dialog
  // (a cancelled run's stopped renders count as failures too).
  if (result && result !== handledResult) {
    setHandledResult(result);
    if (result.failed_count > 0) setErrorsDialogOpen(true);
  }
  useEffect(() => {
    if (!result || demoMarkedFor.current === result) return;
    demoMarkedFor.current = result;
    if (isDemoProject && result.total_generated > 0) markDemoGenerated();
  }, [result, isDemoProject, markDemoGenerated]);

  const generateFromBar = async () => {
    let current = settings;
    if (!current.output_dir) {
      const dir = await pickFolder("Choose output folder");
      if (!dir) return;
      current = { ...current, output_dir: dir };
      project.setSettings(current);
    }
    await generation.generate(sections, current);
  };

  const load = async () => {
    // Judged by the stored flags, not by what is open: a user who loaded the demo, restarted and
    // now loads a project of their own has left the demo as well.
    const wasDemo = onboarding.demoPending;
    // A cancelled file dialog counts as leaving the demo too; a failed load does not.
    if ((await project.loadProject()) !== "failed" && wasDemo) onboarding.markOwnProjectStarted();
  };

  const closeOverlays = useCallback(() => setOverlayTarget(null), []);
  const subject = resolveOverlaySubject(sections, overlayTarget);
  const gateOpen = modalGateOpen({
    showDemoBanner: onboarding.showDemoBanner,
    settingsOpen,
    previewOpen: previewTarget !== null,
    overlayOpen: subject !== null,
    errorsDialogOpen,
    generating: generation.status === "generating",
  });

  return (
    <div className="flex h-screen flex-col bg-background text-foreground">
      <HeaderBar
        projectName={project.projectName}
        onProjectNameChange={project.setProjectName}
        onSave={() => void project.saveProject()}
        onLoad={() => void load()}
        onSettingsOpen={() => setSettingsOpen(true)}
        onExportCsv={() =>
          void exportRecordsCsv(generation.buildPreGenerationRecords(sections, settings), project.projectName)
        }
        combinationCount={project.combinationCount}
        sectionCounts={sections.map(countSectionRenders)}
        badge={<FfmpegStatusBadge version={ffmpegVersion} />}
      />
      <NotificationBanner notification={notifications.banner} onDismiss={notifications.dismiss} />
      {onboarding.showDemoBanner && <DemoBanner />}
      <ProjectBoard
        sections={sections}
        onReorderSections={project.reorderSections}
        onReorderClips={project.reorderClips}
        onRenameSection={project.renameSection}
        onRemoveSection={project.removeSection}
        onAddClips={(id) => void project.addClipsToSection(id)}
        onRemoveClip={project.removeClip}
        onPreviewClip={(clip, sectionId) => setPreviewTarget({ clip, sectionId })}
        onOverlaysClip={(sectionId, clipId) => setOverlayTarget({ sectionId, clipId })}
        onOverlaysSection={(sectionId) => setOverlayTarget({ sectionId, clipId: null })}
        onAddSection={() => void project.addSection()}
        showAddSectionTooltip={onboarding.showAddSectionTooltip}
        onAddSectionTooltipDismiss={onboarding.markAddSectionTooltipShown}
        emptyHint={
          onboarding.loaded &&
          !onboarding.state.demo_loaded && (
            <DemoOffer onLoad={() => void onboarding.loadDemoProject()} loading={onboarding.demoLoading} />
          )
        }
      />
      <GenerateBar
        combinationCount={project.combinationCount}
        breakdown={sections.map((s) => ({ name: s.name, clips: s.clips.length, renders: countSectionRenders(s) }))}
        status={generation.status}
        progress={generation.progress}
        result={generation.result}
        error={generation.error}
        outputDir={settings.output_dir}
        onGenerate={() => void generateFromBar()}
        onCancel={generation.cancel}
        onReset={generation.reset}
        onExportCsv={() => void exportRecordsCsv(generation.result?.records ?? [], project.projectName)}
        onOpenSettings={() => setSettingsOpen(true)}
        onOpenFolder={openFolder}
        canGenerate={canGenerate(project.combinationCount, settings)}
      />

      <SettingsDialog
        open={settingsOpen}
        onOpenChange={setSettingsOpen}
        settings={settings}
        onSettingsChange={project.setSettings}
        hasMismatchedClips={hasMismatchedClips(sections, settings)}
      />
      <ClipPreviewDialog
        clip={previewTarget?.clip ?? null}
        open={previewTarget !== null}
        onOpenChange={(open) => {
          if (!open) setPreviewTarget(null);
        }}
        onSaveTrim={(start, end) => {
          if (!previewTarget) return;
          project.updateClipTrim(previewTarget.clip.id, start, end);
          setPreviewTarget({ ...previewTarget, clip: withTrim(previewTarget.clip, start, end) });
        }}
        onOpenOverlays={() => {
          if (!previewTarget) return;
          setOverlayTarget({ sectionId: previewTarget.sectionId, clipId: previewTarget.clip.id });
          setPreviewTarget(null);
        }}
      />
      {subject && overlayTarget && (
        <OverlayEditor
          key={`${overlayTarget.sectionId}/${overlayTarget.clipId ?? ""}`}
          subject={subject}
          targetWidth={settings.target_width}
          targetHeight={settings.target_height}
          scaleMode={settings.scale_mode}
          onChange={(variants) =>
            subject.kind === "clip"
              ? project.updateClipVariants(subject.clip.id, variants)
              : project.updateSectionVariants(subject.section.id, variants)
          }
          onClose={closeOverlays}
        />
      )}
      <NotificationDialog notification={gateOpen ? notifications.modal : null} onDismiss={notifications.dismiss} />
      <ProjectFileErrorDialog error={project.fileError} onDismiss={project.dismissFileError} />
      <GenerationErrorsDialog
        open={errorsDialogOpen}
        onOpenChange={setErrorsDialogOpen}
        result={generation.result}
        ffmpegVersion={ffmpegVersion}
      />
    </div>
  );
}

function withTrim(clip: Clip, start: number | undefined, end: number | undefined): Clip {
  const next: Clip = { ...clip };
  delete next.trim_start_secs;
  delete next.trim_end_secs;
  if (start !== undefined) next.trim_start_secs = start;
  if (end !== undefined) next.trim_end_secs = end;
  return next;
}
