import { useMutation } from "@tanstack/react-query";
import { Notice } from "@/components/ui/notice";
import { PageHeader } from "@/components/ui/page-header";
import { updateProject } from "@/lib/commands";
import { useInvalidateAfter } from "@/lib/query-client";
import type { Project } from "@/lib/schemas";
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
  const onToggleArchive = (project: Project) => toggle.mutate(project);

  let body;
  if (projects.isPending) {
    body = <Notice>Yuklanmoqda...</Notice>;
  } else if (projects.data.length === 0) {
    body = <Notice>Hali loyiha yo'q. Yuqoridagi tugmani bosing.</Notice>;
  } else {
    body = (
      <>
        {active.length > 0 ? (
          <ProjectList projects={active} onToggleArchive={onToggleArchive} pending={toggle.isPending} />
        ) : null}
        {archived.length > 0 ? (
          <section className="space-y-2">
            <h2 className="text-xs font-medium uppercase tracking-wide text-muted-foreground">Arxiv</h2>
            <ProjectList projects={archived} onToggleArchive={onToggleArchive} pending={toggle.isPending} />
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
