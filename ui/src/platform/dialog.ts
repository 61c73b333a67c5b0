import type { DialogFilter } from "@/lib/types";
import { call } from "./bridge";

export type { DialogFilter };

export interface OpenDialogOptions {
  multiple?: boolean;
  directory?: boolean;
  filters?: DialogFilter[];
  defaultPath?: string;
  title?: string;
}

export interface SaveDialogOptions {
  filters?: DialogFilter[];
  /** A proposed file name or a full path. */
  defaultPath?: string;
  title?: string;
}

export type MessageKind = "info" | "warning" | "error";

export interface MessageDialogOptions {
  title?: string;
  kind?: MessageKind;
}

export interface ConfirmDialogOptions extends MessageDialogOptions {
  okLabel?: string;
  cancelLabel?: string;
}

function paths(answer: unknown): string[] | null {
  if (answer == null) return null;
  if (typeof answer === "string") return [answer];
  if (Array.isArray(answer)) return answer.filter((p): p is string => typeof p === "string");
  return null;
}

/** The native open dialog: null when cancelled, the picked paths (in the dialog's order) otherwise. */
export async function open(options: OpenDialogOptions & { multiple: true }): Promise<string[] | null>;
export async function open(options?: OpenDialogOptions & { multiple?: false }): Promise<string | null>;
export async function open(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  const picked = paths(await call("plugin:dialog|open", { ...options }));
  if (options.multiple) return picked;
  return picked?.[0] ?? null;
}

/** The native save dialog: null when cancelled, else the chosen path. */
export async function save(options: SaveDialogOptions = {}): Promise<string | null> {
  const answer = await call("plugin:dialog|save", { ...options });
  return typeof answer === "string" ? answer : null;
}

export async function ask(message: string, options: ConfirmDialogOptions = {}): Promise<boolean> {
  return (await call("plugin:dialog|ask", { message, ...options })) === true;
}

export async function confirm(message: string, options: ConfirmDialogOptions = {}): Promise<boolean> {
  return (await call("plugin:dialog|confirm", { message, ...options })) === true;
}

export async function message(text: string, options: MessageDialogOptions = {}): Promise<void> {
  await call("plugin:dialog|message", { message: text, ...options });
}
