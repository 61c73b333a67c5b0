import { FolderOpenIcon, SaveIcon } from "lucide-react";
import { AppLogo } from "@/components/ui/app-logo";
import { Button } from "@/components/ui/button";
import { ProjectFileErrorDialog } from "@/components/project-file-error-dialog";
import { useProject } from "@/stores/use-project";

export function App() {
  const project = useProject();
  return (
    <div className="flex h-screen flex-col bg-background text-foreground">
      <header className="flex h-12 shrink-0 items-center gap-3 border-b bg-bar px-4">
        <AppLogo size={18} />
        <span className="text-sm font-semibold">{project.projectName}</span>
        <div className="ml-auto flex items-center gap-1">
          <Button variant="ghost" size="sm" onClick={() => void project.saveProject()}>
            <SaveIcon /> Save
          </Button>
          <Button variant="ghost" size="sm" onClick={() => void project.loadProject()}>
            <FolderOpenIcon /> Load
          </Button>
        </div>
      </header>
      <main className="mv-grid flex min-h-0 flex-1 flex-col items-center justify-center gap-3">
        <span className="mv-eyebrow">Morvale</span>
        <h1 className="animate-mv-in text-2xl font-semibold">Every variant of your ad, from a few clips</h1>
        <p className="font-mono text-xs text-ink-4">
          {project.sections.length} sections · {project.combinationCount} combinations
        </p>
      </main>
      <ProjectFileErrorDialog error={project.fileError} onDismiss={project.dismissFileError} />
    </div>
  );
}
