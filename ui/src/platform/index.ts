// Page-side calls into the host. Components reach these through the stores.
export { errorText, type MorvaleBridge } from "./bridge";
export { invoke, type CommandMap, type CommandName } from "./commands";
export { listen, type EventMap, type EventName, type PageEvent, type UnlistenFn } from "./events";
export * as dialog from "./dialog";
export type { DialogFilter, OpenDialogOptions, SaveDialogOptions } from "./dialog";
export * as shell from "./shell";
export * as fs from "./fs";
export { convertFileSrc } from "./files";
