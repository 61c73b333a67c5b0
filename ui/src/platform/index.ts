// Page-side calls into the host. Screens (components, hooks) reach these only through the stores
// and services; the pure functions of lib/ reach none of them (the lint holds both).
export { errorText, type MorvaleBridge } from "./bridge";
export { invoke, type CommandMap, type CommandName } from "./commands";
export { listen, type EventMap, type EventName, type PageEvent, type UnlistenFn } from "./events";
export * as dialog from "./dialog";
export type { DialogFilter, OpenDialogOptions, SaveDialogOptions } from "./dialog";
export * as shell from "./shell";
export * as fs from "./fs";
export { convertFileSrc } from "./files";
