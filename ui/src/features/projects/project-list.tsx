import { Archive, ArchiveRestore } from "lucide-react";
import type { Ref } from "react";
import { Button } from "@/components/ui/button";
import type { Project } from "@/lib/schemas";

interface ProjectListProps {
  projects: Project[];
  onToggleArchive: (project: Project, button: HTMLElement) => void;
  pending: boolean;
  /** The ref of a project's toggle button. */
  toggleRef: (id: string) => Ref<HTMLButtonElement>;
}

export function ProjectList({ projects, onToggleArchive, pending, toggleRef }: ProjectListProps) {
  return (
    <div className="rounded-lg border bg-card px-4">
      {projects.map((project) => (
        <div key={project.id} className="flex items-center gap-3 border-b py-3 last:border-b-0">
          <span
            className="h-3 w-3 shrink-0 rounded-full"
            style={{ backgroundColor: project.color }}
            aria-hidden="true"
          />
          <div className="flex-1 truncate text-sm font-medium">
            {project.name}
            {project.isArchived ? (
              <span className="ml-2 rounded-md bg-secondary px-1.5 py-0.5 text-xs font-normal text-muted-foreground">
                arxivlangan
              </span>
            ) : null}
          </div>
          <Button
            ref={toggleRef(project.id)}
            type="button"
            variant="ghost"
            size="icon"
            aria-label={project.isArchived ? "Arxivdan chiqarish" : "Arxivlash"}
            disabled={pending}
            onClick={(event) => onToggleArchive(project, event.currentTarget)}
          >
            {project.isArchived ? (
              <ArchiveRestore className="h-4 w-4" aria-hidden="true" />
            ) : (
              <Archive className="h-4 w-4" aria-hidden="true" />
            )}
          </Button>
        </div>
      ))}
    </div>
  );
}
