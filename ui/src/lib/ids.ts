// Section and clip ids: "{prefix}_{ms}_{n}", each kind with its own counter from 1 that never
// resets while the page lives. The board tells a dragged section from a dragged clip by the
// prefix alone, so clip ids must never start with a section prefix.

function counter(prefix: string): () => string {
  let n = 0;
  return () => {
    n += 1;
    return `${prefix}_${Date.now()}_${n}`;
  };
}

export const newSectionId = counter("section");
export const newClipId = counter("clip");
export const newDemoSectionId = counter("demo_section");
export const newDemoClipId = counter("demo_clip");

export function isSectionId(id: string): boolean {
  return id.startsWith("section_") || id.startsWith("demo_section_");
}
