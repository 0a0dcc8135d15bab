import { useQuery } from "@tanstack/react-query";
import { listProjects } from "@/lib/commands";
import { queryKeys, shellQuery } from "@/lib/query-client";
import type { Project } from "@/lib/schemas";

const NO_PROJECTS: Project[] = [];

/** The shared projects query; `data` is an empty list until something has arrived. */
export function useProjects(includeArchived = false) {
  const query = useQuery({
    queryKey: queryKeys.projects(includeArchived),
    queryFn: shellQuery(NO_PROJECTS, () => listProjects(includeArchived)),
  });
  return { ...query, data: query.data ?? NO_PROJECTS };
}
