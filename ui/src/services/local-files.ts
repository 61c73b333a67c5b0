// The address under which a screen shows a local file (thumbnails, clip and music previews, the
// poster image): the host serves it, so screens take it from here rather than from the platform.
export { convertFileSrc } from "@/platform";
