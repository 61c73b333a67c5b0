// The overlay editor wired to the project store.
import { useCallback } from "react";
import { OverlayEditor } from "@/components/overlay/overlay-editor";
import { resolveOverlaySubject, type OverlaySubjectOf, type OverlayTarget } from "@/lib/shell";
import type { ProjectSettings, TextVariant } from "@/lib/types";
import type { ProjectStore } from "@/stores/project-store";
import { useProjectState } from "@/stores/use-project";

const sameSubject = (a: OverlaySubjectOf | null, b: OverlaySubjectOf | null) =>
  a === b ||
  (a?.kind === "clip" && b?.kind === "clip" && a.clip === b.clip) ||
  (a?.kind === "section" && b?.kind === "section" && a.section === b.section);

/**
 * The overlay editor on what `target` names, looked up in the project at every change: the only
 * part of the window that each edit in it redraws. It is not shown while its section or clip is gone.
 */
export function ProjectOverlayEditor(props: {
  store: ProjectStore;
  target: OverlayTarget;
  settings: ProjectSettings;
  onClose: () => void;
}) {
  const { store, target, settings, onClose } = props;
  const subject = useProjectState(store, (s) => resolveOverlaySubject(s.sections, target), sameSubject);
  const onChange = useCallback(
    (variants: TextVariant[]) =>
      target.clipId === null
        ? store.updateSectionVariants(target.sectionId, variants)
        : store.updateClipVariants(target.clipId, variants),
    [store, target],
  );
  if (!subject) return null;
  return (
    <OverlayEditor
      subject={subject}
      targetWidth={settings.target_width}
      targetHeight={settings.target_height}
      scaleMode={settings.scale_mode}
      onChange={onChange}
      onClose={onClose}
    />
  );
}
