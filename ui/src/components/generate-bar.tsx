// The bar at the bottom of the window: what a run will make, how it goes,
// how it ended, where it writes, and the Generate / Cancel button.
import { Check, FileSpreadsheet, FolderOpen, Play, Square, X } from "lucide-react";
import { Button } from "@/components/ui/button";
import { ProgressBar } from "@/components/ui/progress-bar";
import { exceedsRunLimit, MAX_RUN_COMBINATIONS } from "@/lib/combinations";
import { formatCount, plural, shortenPath } from "@/lib/format";
import type { SectionBreakdown } from "@/lib/project-views";
import { cn } from "@/lib/utils";
import type { GenerateResult, GenerationProgress } from "@/lib/types";
import type { GenerationStatus } from "@/stores/use-generation";

export interface GenerateBarProps {
  combinationCount: number;
  breakdown: SectionBreakdown[];
  status: GenerationStatus;
  progress: GenerationProgress | null;
  result: GenerateResult | null;
  error: string | null;
  outputDir: string;
  onGenerate: () => void;
  onCancel: () => void;
  onReset: () => void;
  onExportCsv: () => void;
  onOpenSettings: () => void;
  onOpenFolder: (path: string) => void;
  /** Why Open Folder failed, shown beside the result. */
  folderError?: string | null;
  canGenerate: boolean;
}

export function GenerateBar(props: GenerateBarProps) {
  const { combinationCount, breakdown, status, progress, result, error, outputDir } = props;
  const generating = status === "generating";
  const percent = progress && progress.total > 0 ? (progress.current / progress.total) * 100 : 0;

  return (
    // One height whatever the bar shows, so the board above it never moves: every part keeps to
    // its line, and the section summary is cut (whole as its tooltip) rather than wrapped.
    <footer className="relative flex h-[72px] shrink-0 items-center gap-5 border-t bg-bar px-5" data-testid="generate-bar">
      {/* Cut, not spilled over its neighbour, when a narrow window leaves it little room. */}
      <div className="min-w-0 shrink overflow-hidden">
        {exceedsRunLimit(combinationCount) ? (
          <div className="flex items-baseline gap-2 whitespace-nowrap" title={tooManyText(combinationCount)}>
            <span className="font-mono text-lg font-medium text-destructive">{formatCount(combinationCount)}</span>
            <span className="text-[13px] text-destructive">
              combinations: one run makes at most {formatCount(MAX_RUN_COMBINATIONS)}
            </span>
          </div>
        ) : combinationCount > 0 ? (
          <div className="flex items-baseline gap-2 whitespace-nowrap">
            <span className="font-mono text-lg font-medium text-primary">{formatCount(combinationCount)}</span>
            <span className="text-[13px] text-ink-2">combination{plural(combinationCount)} ready</span>
          </div>
        ) : (
          <div className="flex items-baseline gap-2 whitespace-nowrap">
            <span className="font-mono text-lg text-ink-5">—</span>
            <span className="text-[13px] text-ink-4">Add clips to every section to generate</span>
          </div>
        )}
        {breakdown.length > 0 && (
          <div className="mt-0.5 truncate font-mono text-[11px] text-ink-4" title={breakdownText(breakdown)} data-testid="bar-breakdown">
            {breakdown.map((b, i) => (
              <span key={i} className="mr-3 last:mr-0">
                <span className="text-warm">{b.name}</span> {b.clips} clip{plural(b.clips)} → {b.renders} variant
                {plural(b.renders)}
              </span>
            ))}
          </div>
        )}
      </div>

      {/* No min-w-0 here: the result row keeps its width and the section summary gives way instead.
          An error is the exception: it is cut to the room left, which is never less than enough
          for a readable start of it and Dismiss. */}
      <div className={cn("flex flex-1 items-center justify-center gap-3", status === "error" && "min-w-[200px]")}>
        {generating && progress && (
          <div className="flex w-full max-w-md items-center gap-3">
            <ProgressBar value={percent} className="flex-1" />
            <span className="font-mono text-xs text-ink-2">
              {progress.current}/{progress.total}
            </span>
          </div>
        )}
        {status === "complete" && result && (
          <div className="flex items-center gap-2">
            <span className="flex items-center gap-1.5 whitespace-nowrap rounded-full bg-success/10 px-3 py-1 text-xs text-success-foreground">
              <Check className="size-3.5" />
              Generated {formatCount(result.total_generated)} video{plural(result.total_generated)}
              {result.failed_count > 0 && <span className="text-primary">({result.failed_count} failed)</span>}
            </span>
            <Button
              size="sm"
              variant="ghost"
              title="Open Folder"
              onClick={() => {
                if (result.output_dir) props.onOpenFolder(result.output_dir);
              }}
            >
              <FolderOpen /> <ResultLabel>Open Folder</ResultLabel>
            </Button>
            <Button size="sm" variant="ghost" title="Export CSV" onClick={props.onExportCsv}>
              <FileSpreadsheet /> <ResultLabel>Export CSV</ResultLabel>
            </Button>
            <Button size="sm" variant="ghost" title="Dismiss" onClick={props.onReset}>
              <X /> <ResultLabel>Dismiss</ResultLabel>
            </Button>
          </div>
        )}
        {status === "error" && (
          <div className="flex min-w-0 items-center gap-2">
            <span className="truncate text-xs text-destructive" title={error ?? ""}>
              {error}
            </span>
            <Button size="sm" variant="ghost" onClick={props.onReset}>
              Dismiss
            </Button>
          </div>
        )}
      </div>

      {props.folderError && status === "complete" && <FolderError text={props.folderError} />}

      {/* The folder gives way before Generate does. */}
      <div className="flex min-w-0 items-center gap-2">
        <button
          type="button"
          className="hidden min-w-0 max-w-[260px] truncate rounded-md px-2 py-1 font-mono text-[11px] text-ink-4 hover:bg-white/5 hover:text-ink-2 min-[640px]:block"
          title={outputDir ? `Output folder: ${outputDir}` : "Choose an output folder"}
          onClick={props.onOpenSettings}
        >
          {outputDir ? shortenPath(outputDir) : "no output folder"}
        </button>
        {generating ? (
          <Button variant="destructive" onClick={props.onCancel}>
            <Square /> Cancel
          </Button>
        ) : (
          <Button onClick={props.onGenerate} disabled={!props.canGenerate}>
            <Play /> Generate
          </Button>
        )}
      </div>
    </footer>
  );
}

/**
 * Why Open Folder failed, above the bar (which keeps its one height): the whole text, folder and
 * all, wrapped where it must, to be read and selected for copying.
 */
function FolderError({ text }: { text: string }) {
  return (
    <div
      role="alert"
      data-testid="folder-error"
      className="absolute right-5 bottom-full left-5 z-10 mb-2 ml-auto max-w-[640px] rounded-lg border border-destructive/35 bg-card px-3 py-2 font-mono text-[11.5px] leading-relaxed break-words whitespace-pre-wrap text-destructive shadow-lg select-text"
    >
      {text}
    </div>
  );
}

/**
 * A result button's label, shown where the window leaves room for the result row, the folder
 * and Generate side by side; narrower, the icon stands alone with the label as its name.
 */
function ResultLabel({ children }: { children: string }) {
  return <span className="max-[1099px]:sr-only">{children}</span>;
}

/** The same words as the back-end's refusal of such a run. */
function tooManyText(count: number): string {
  return `This project makes ${formatCount(count)} combinations, and one run makes at most ${formatCount(MAX_RUN_COMBINATIONS)}: remove clips or text variants to make fewer.`;
}

function breakdownText(breakdown: SectionBreakdown[]): string {
  return breakdown
    .map((b) => `${b.name} ${b.clips} clip${plural(b.clips)} → ${b.renders} variant${plural(b.renders)}`)
    .join(" · ");
}
