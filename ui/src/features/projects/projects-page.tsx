import { useMutation } from "@tanstack/react-query";
import { useEffect, useState } from "react";
import { Notice } from "@/components/ui/notice";
import { PageHeader } from "@/components/ui/page-header";
import { updateProject } from "@/lib/commands";
import { useInvalidateAfter } from "@/lib/query-client";
import type { Project } from "@/lib/schemas";
import { focusIsLost, neighbours, useFocusTargets } from "@/lib/use-focus-targets";
import { useProjects } from "@/lib/use-projects";
import { CreateProjectDialog } from "./create-project-dialog";
import { ProjectList } from "./project-list";

export function ProjectsPage() {
  const projects = useProjects(true);
  const invalidateAfter = useInvalidateAfter();
  const toggle = useMutation({
    mutationFn: (project: Project) => updateProject({ id: project.id, isArchived: !project.isArchived }),
    onSuccess: () => invalidateAfter("updateProject"),
  });

  const active = projects.data.filter((p) => !p.isArchived);
  const archived = projects.data.filter((p) => p.isArchived);

  const toggles = useFocusTargets();
  // The project whose toggle held the focus, the state it was sent to, and its section's order.
  const [refocus, setRefocus] = useState<{ id: string; archived: boolean; order: string[] } | null>(null);

  const onToggleArchive = (project: Project, button: HTMLElement) => {
    const section = project.isArchived ? archived : active;
    setRefocus(
      document.activeElement === button
        ? { id: project.id, archived: !project.isArchived, order: section.map((p) => p.id) }
        : null,
    );
    toggle.mutate(project);
  };

  // The toggles are off while one runs, and the row moves to the other section when the reloaded
  // list arrives, so the pressed button loses the focus. The moved row's button takes it back in
  // its new place (the row's own button after a failure); a row that has gone hands it to its
  // neighbour in the section it left.
  const { isPending: toggling, isError: toggleFailed } = toggle;
  useEffect(() => {
    if (!refocus || toggling) return;
    const project = projects.data.find((p) => p.id === refocus.id);
    if (project && project.isArchived !== refocus.archived && !toggleFailed) return;
    setRefocus(null);
    if (focusIsLost()) toggles.focusFirst(project ? [project.id] : neighbours(refocus.order, refocus.id));
  }, [refocus, projects.data, toggling, toggleFailed, toggles]);

  let body;
  if (projects.isPending) {
    body = <Notice>Yuklanmoqda...</Notice>;
  } else if (projects.data.length === 0) {
    body = <Notice>Hali loyiha yo'q. Yuqoridagi tugmani bosing.</Notice>;
  } else {
    body = (
      <>
        {active.length > 0 ? (
          <ProjectList
            projects={active}
            onToggleArchive={onToggleArchive}
            pending={toggle.isPending}
            toggleRef={toggles.refFor}
          />
        ) : null}
        {archived.length > 0 ? (
          <section className="space-y-2">
            <h2 className="text-xs font-medium uppercase tracking-wide text-muted-foreground">Arxiv</h2>
            <ProjectList
              projects={archived}
              onToggleArchive={onToggleArchive}
              pending={toggle.isPending}
              toggleRef={toggles.refFor}
            />
          </section>
        ) : null}
      </>
    );
  }

  return (
    <div className="space-y-6">
      <PageHeader title="Loyihalar" description="Vaqtni guruhlash uchun loyihalar." className="flex-nowrap">
        <CreateProjectDialog />
      </PageHeader>
      {body}
    </div>
  );
}
