import { cn } from "@/lib/utils";

export function AppLogo({ size = 18, className }: { size?: number; className?: string }) {
  return (
    <svg
      data-slot="app-logo"
      width={size}
      height={size}
      viewBox="0 0 24 24"
      aria-hidden="true"
      className={cn("shrink-0", className)}
    >
      <rect x="3" y="3" width="18" height="4" rx="2" fill="var(--primary)" opacity={1} />
      <rect x="3" y="10" width="18" height="4" rx="2" fill="var(--primary)" opacity={0.6} />
      <rect x="3" y="17" width="18" height="4" rx="2" fill="var(--primary)" opacity={0.3} />
    </svg>
  );
}
