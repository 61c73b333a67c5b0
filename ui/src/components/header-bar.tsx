// The window's top bar: logo, project name (click to rename), combination
// counts and the main buttons.
import { useState, type ReactNode } from "react";
import { FileSpreadsheet, FolderOpen, HelpCircle, Save, Settings } from "lucide-react";
import { AppLogo } from "@/components/ui/app-logo";
import { Button } from "@/components/ui/button";
import { countsLine } from "@/lib/format";
import { HelpDialog } from "./help-dialog";
import { InlineNameField, useNameEditing } from "./inline-name-field";

export interface HeaderBarProps {
  projectName: string;
  onProjectNameChange: (name: string) => void;
  onSave: () => void;
  onLoad: () => void;
  onSettingsOpen: () => void;
  onExportCsv: () => void;
  combinationCount: number;
  sectionCounts: number[];
  badge: ReactNode;
}

export function HeaderBar(props: HeaderBarProps) {
  const { projectName, combinationCount, sectionCounts } = props;
  const { editing, start, done, nameButtonRef } = useNameEditing();
  const [helpOpen, setHelpOpen] = useState(false);

  return (
    <header className="flex h-[52px] shrink-0 items-center gap-3 border-b bg-bar px-4">
      <AppLogo size={18} />
      {editing ? (
        <InlineNameField
          ariaLabel="Project name"
          value={projectName}
          onCommit={props.onProjectNameChange}
          onDone={done}
          className="h-7 w-[230px] rounded-md border border-primary/60 bg-white/5 px-2 text-[14px] font-medium outline-none"
        />
      ) : (
        <button
          ref={nameButtonRef}
          type="button"
          title="Rename project"
          className="min-w-0 truncate rounded-md px-1.5 py-0.5 text-[14px] font-medium hover:bg-white/5"
          onClick={start}
        >
          {projectName}
        </button>
      )}
      {sectionCounts.length > 0 && (
        // The counts keep their line; a long project name is what gives way.
        <span className="shrink-0 font-mono text-xs whitespace-nowrap text-ink-4" data-testid="header-counts">
          {countsLine(sectionCounts, combinationCount)}
        </span>
      )}

      <div className="ml-auto flex items-center gap-1">
        {props.badge}
        {combinationCount > 0 && (
          <Button size="sm" variant="ghost" onClick={props.onExportCsv}>
            <FileSpreadsheet /> Export CSV
          </Button>
        )}
        <Button size="sm" variant="ghost" onClick={props.onSave}>
          <Save /> Save
        </Button>
        <Button size="sm" variant="ghost" onClick={props.onLoad}>
          <FolderOpen /> Load
        </Button>
        <Button size="sm" variant="ghost" onClick={props.onSettingsOpen}>
          <Settings /> Settings
        </Button>
        <Button size="icon-sm" variant="ghost" title="Help" aria-label="Help" onClick={() => setHelpOpen(true)}>
          <HelpCircle />
        </Button>
      </div>
      <HelpDialog open={helpOpen} onOpenChange={setHelpOpen} />
    </header>
  );
}
