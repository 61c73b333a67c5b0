// The page: creates the stores once and wires them to the screens.
import { memo, useCallback, useMemo, useState } from "react";
import { ProjectBoard } from "@/components/board/project-board";
import { ClipPreviewDialog } from "@/components/clip-preview-dialog";
import { FfmpegStatusBadge } from "@/components/ffmpeg-status-badge";
import { GenerateBar } from "@/components/generate-bar";
import { GenerationErrorsDialog } from "@/components/generation-errors-dialog";
import { ReplaceFilesDialog } from "@/components/replace-files-dialog";
import { HeaderBar } from "@/components/header-bar";
import { DemoBanner } from "@/components/notifications/demo-banner";
import { DemoOffer } from "@/components/notifications/demo-offer";
import { NotificationBanner } from "@/components/notifications/notification-banner";
import { NotificationDialog } from "@/components/notifications/notification-dialog";
import { ProjectOverlayEditor } from "@/components/overlay/project-overlay-editor";
import { ProjectFileErrorDialog } from "@/components/project-file-error-dialog";
import { SettingsDialog } from "@/components/settings/settings-dialog";
import { canGenerate } from "@/lib/generation";
import { countSectionRenders } from "@/lib/combinations";
import { hasMismatchedClips } from "@/lib/settings";
import { currentItems, findClip, sameBoard, sameBreakdown, sameItems, sectionBreakdown } from "@/lib/project-views";
import { modalGateOpen, resolveOverlaySubject, type OverlayTarget } from "@/lib/shell";
import type { Clip, GenerateResult, Section } from "@/lib/types";
import { useFfmpegVersion } from "@/stores/use-ffmpeg-version";
import { exportRecordsCsv, generateProject, useGeneration } from "@/stores/use-generation";
import { useNotifications } from "@/stores/use-notifications";
import { useOnboarding } from "@/stores/use-onboarding";
import type { ProjectState } from "@/stores/project-store";
import { useProject, useProjectState } from "@/stores/use-project";

// The parts of the window that an edit inside the overlay editor never redraws: they take only
// slices of the project that such an edit leaves equal, and stable callbacks.
const Header = memo(HeaderBar);
const Board = memo(ProjectBoard);
const Bar = memo(GenerateBar);

export function App() {
  const store = useProject();
  const projectName = useProjectState(store, (s) => s.projectName);
  const settings = useProjectState(store, (s) => s.settings);
  const combinationCount = useProjectState(store, (s) => s.combinationCount);
  const fileError = useProjectState(store, (s) => s.fileError);
  const sectionCounts = useProjectState(store, (s) => s.sections.map(countSectionRenders), sameItems);
  const breakdown = useProjectState(store, (s) => sectionBreakdown(s.sections), sameBreakdown);
  const boardSections = useProjectState(store, (s) => s.sections, sameBoard);
  const mismatchedClips = useProjectState(store, (s) => hasMismatchedClips(s.sections, s.settings));
  const onboarding = useOnboarding(store);
  const [errorsDialogOpen, setErrorsDialogOpen] = useState(false);
  const { isDemoProject, markDemoGenerated, loadOwnProject } = onboarding;
  // Each finished run: failures open the errors dialog (a cancelled run's stopped renders count
  // as failures too), and the demo's first renders mark it generated.
  const onResult = useCallback(
    (done: GenerateResult) => {
      if (done.failed_count > 0) setErrorsDialogOpen(true);
      if (isDemoProject && done.total_generated > 0) markDemoGenerated();
    },
    [isDemoProject, markDemoGenerated],
  );
  const generation = useGeneration(onResult);
  const notifications = useNotifications();
  const ffmpegVersion = useFfmpegVersion();

  const [settingsOpen, setSettingsOpen] = useState(false);
  const [previewTarget, setPreviewTarget] = useState<{ clipId: string; sectionId: string } | null>(null);
  // The previewed clip as the project holds it now, so a probe that lands while the preview is
  // open shows its properties there.
  const selectPreviewed = useCallback(
    (s: ProjectState) => (previewTarget ? (findClip(s.sections, previewTarget.clipId) ?? null) : null),
    [previewTarget],
  );
  const previewed = useProjectState(store, selectPreviewed);
  const [overlayTarget, setOverlayTarget] = useState<OverlayTarget | null>(null);
  const overlayOpen = useProjectState(store, (s) => resolveOverlaySubject(s.sections, overlayTarget) !== null);

  const { result, generateAsking, buildPreGenerationRecords } = generation;

  // Actions read the project when they run, so they stay the same callbacks for its whole life.
  const openSettings = useCallback(() => setSettingsOpen(true), []);
  const save = useCallback(() => void store.saveProject(), [store]);
  const exportPlanned = useCallback(() => {
    const { sections, settings: current, projectName: name } = store.getState();
    void exportRecordsCsv(buildPreGenerationRecords(sections, current), name);
  }, [store, buildPreGenerationRecords]);
  const exportGenerated = useCallback(
    () => void exportRecordsCsv(result?.records ?? [], store.getState().projectName),
    [store, result],
  );
  // The board may hold older copies of what it does not show (see sameBoard): reorders and the
  // preview take the project's own.
  const reorderSections = useCallback(
    (order: Section[]) => store.reorderSections(currentItems(order, store.getState().sections)),
    [store],
  );
  const reorderClips = useCallback(
    (sectionId: string, order: Clip[]) => {
      const section = store.getState().sections.find((s) => s.id === sectionId);
      store.reorderClips(sectionId, currentItems(order, section?.clips ?? []));
    },
    [store],
  );
  const previewClip = useCallback(
    (clip: Clip, sectionId: string) => setPreviewTarget({ clipId: clip.id, sectionId }),
    [],
  );
  const addClips = useCallback((id: string) => void store.addClipsToSection(id), [store]);
  const addSection = useCallback(() => void store.addSection(), [store]);
  const overlaysClip = useCallback((sectionId: string, clipId: string) => setOverlayTarget({ sectionId, clipId }), []);
  const overlaysSection = useCallback((sectionId: string) => setOverlayTarget({ sectionId, clipId: null }), []);
  const closeOverlays = useCallback(() => setOverlayTarget(null), []);
  const onGenerate = useCallback(() => void generateProject(store, generateAsking), [store, generateAsking]);
  const onLoad = useCallback(() => void loadOwnProject(store.loadProject), [store, loadOwnProject]);

  const badge = useMemo(() => <FfmpegStatusBadge version={ffmpegVersion} />, [ffmpegVersion]);
  const { loaded, demoLoading, loadDemoProject } = onboarding;
  const demoLoaded = onboarding.state.demo_loaded;
  const emptyHint = useMemo(
    () => loaded && !demoLoaded && <DemoOffer onLoad={() => void loadDemoProject()} loading={demoLoading} />,
    [loaded, demoLoaded, demoLoading, loadDemoProject],
  );

  const gateOpen = modalGateOpen({
    showDemoBanner: onboarding.showDemoBanner,
    settingsOpen,
    previewOpen: previewTarget !== null,
    overlayOpen,
    errorsDialogOpen,
    generating: generation.status === "generating",
  });

  return (
    <div className="flex h-screen flex-col bg-background text-foreground">
      <Header
        projectName={projectName}
        onProjectNameChange={store.setProjectName}
        onSave={save}
        onLoad={onLoad}
        onSettingsOpen={openSettings}
        onExportCsv={exportPlanned}
        combinationCount={combinationCount}
        sectionCounts={sectionCounts}
        badge={badge}
      />
      <NotificationBanner notification={notifications.banner} onDismiss={notifications.dismiss} />
      {onboarding.showDemoBanner && <DemoBanner />}
      <Board
        sections={boardSections}
        onReorderSections={reorderSections}
        onReorderClips={reorderClips}
        onRenameSection={store.renameSection}
        onRemoveSection={store.removeSection}
        onAddClips={addClips}
        onRemoveClip={store.removeClip}
        onPreviewClip={previewClip}
        onOverlaysClip={overlaysClip}
        onOverlaysSection={overlaysSection}
        onAddSection={addSection}
        showAddSectionTooltip={onboarding.showAddSectionTooltip}
        onAddSectionTooltipDismiss={onboarding.markAddSectionTooltipShown}
        emptyHint={emptyHint}
      />
      <Bar
        combinationCount={combinationCount}
        breakdown={breakdown}
        status={generation.status}
        progress={generation.progress}
        result={generation.result}
        error={generation.error}
        outputDir={settings.output_dir}
        onGenerate={onGenerate}
        onCancel={generation.cancel}
        onReset={generation.reset}
        onExportCsv={exportGenerated}
        onOpenSettings={openSettings}
        onOpenFolder={generation.openFolder}
        folderError={generation.folderError}
        canGenerate={canGenerate(combinationCount, settings)}
      />

      <SettingsDialog
        open={settingsOpen}
        onOpenChange={setSettingsOpen}
        settings={settings}
        onSettingsChange={store.setSettings}
        hasMismatchedClips={mismatchedClips}
      />
      <ClipPreviewDialog
        clip={previewed}
        open={previewed !== null}
        onOpenChange={(open) => {
          if (!open) setPreviewTarget(null);
        }}
        onSaveTrim={(start, end) => {
          if (!previewTarget) return;
          store.updateClipTrim(previewTarget.clipId, start, end);
        }}
        onOpenOverlays={() => {
          if (!previewTarget) return;
          setOverlayTarget({ sectionId: previewTarget.sectionId, clipId: previewTarget.clipId });
          setPreviewTarget(null);
        }}
      />
      {overlayTarget && (
        <ProjectOverlayEditor
          key={`${overlayTarget.sectionId}/${overlayTarget.clipId ?? ""}`}
          store={store}
          target={overlayTarget}
          settings={settings}
          onClose={closeOverlays}
        />
      )}
      <NotificationDialog notification={gateOpen ? notifications.modal : null} onDismiss={notifications.dismiss} />
      <ProjectFileErrorDialog error={fileError} onDismiss={store.dismissFileError} />
      <ReplaceFilesDialog question={generation.replaceQuestion} onAnswer={generation.answerReplace} />
      <GenerationErrorsDialog
        open={errorsDialogOpen}
        onOpenChange={setErrorsDialogOpen}
        result={generation.result}
        ffmpegVersion={ffmpegVersion}
      />
    </div>
  );
}
