import type { ReactNode } from "react";
import { cn } from "@/lib/utils";

export function SettingsRow({ label, first, children }: { label: string; first?: boolean; children: ReactNode }) {
  return (
    <section className={cn("space-y-2.5", !first && "border-t pt-5")}>
      <div className="mv-eyebrow">{label}</div>
      {children}
    </section>
  );
}
