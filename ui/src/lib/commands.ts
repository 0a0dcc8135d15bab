import { z } from "zod";
import { invokeCommand } from "@/lib/bridge";
import { ReplyFormError } from "@/lib/errors";
import {
  activitySnapshotSchema,
  createProjectSchema,
  projectSchema,
  startTimerSchema,
  stopTimerSchema,
  timeEntrySchema,
  updateEntrySchema,
  updateProjectSchema,
  type ActivitySnapshot,
  type CreateProjectInput,
  type Project,
  type StartTimerInput,
  type StopTimerInput,
  type TimeEntry,
  type UpdateEntryInput,
  type UpdateProjectInput,
} from "@/lib/schemas";

const projectList = z.array(projectSchema);
const entryList = z.array(timeEntrySchema);
const snapshotList = z.array(activitySnapshotSchema);

function parseReply<R extends z.ZodTypeAny>(schema: R, reply: unknown): z.output<R> {
  const result = schema.safeParse(reply);
  if (!result.success) throw new ReplyFormError(result.error);
  return result.data;
}

// Input is validated before anything is sent; the reply is validated before anyone sees it.
async function callWithInput<I extends z.ZodTypeAny, R extends z.ZodTypeAny>(
  cmd: string,
  inputSchema: I,
  input: z.input<I>,
  replySchema: R,
): Promise<z.output<R>> {
  const validated = inputSchema.parse(input);
  return parseReply(replySchema, await invokeCommand(cmd, { input: validated }));
}

export async function listProjects(includeArchived = false): Promise<Project[]> {
  return parseReply(projectList, await invokeCommand("list_projects", { includeArchived }));
}

export function createProject(input: CreateProjectInput): Promise<Project> {
  return callWithInput("create_project", createProjectSchema, input, projectSchema);
}

export function updateProject(input: UpdateProjectInput): Promise<Project> {
  return callWithInput("update_project", updateProjectSchema, input, projectSchema);
}

export async function getRunningEntry(): Promise<TimeEntry | null> {
  const reply = await invokeCommand("get_running_entry", {});
  return reply === null || reply === undefined ? null : parseReply(timeEntrySchema, reply);
}

export function startTimer(input: StartTimerInput): Promise<TimeEntry> {
  return callWithInput("start_timer", startTimerSchema, input, timeEntrySchema);
}

export function stopTimer(input: StopTimerInput): Promise<TimeEntry> {
  return callWithInput("stop_timer", stopTimerSchema, input, timeEntrySchema);
}

export function updateEntry(input: UpdateEntryInput): Promise<TimeEntry> {
  return callWithInput("update_entry", updateEntrySchema, input, timeEntrySchema);
}

export async function deleteEntry(id: string): Promise<void> {
  await invokeCommand("delete_entry", { id });
}

export async function listEntriesInRange(from: Date, to: Date, limit?: number): Promise<TimeEntry[]> {
  const reply = await invokeCommand("list_entries_in_range", {
    from: from.toISOString(),
    to: to.toISOString(),
    limit: limit ?? null,
  });
  return parseReply(entryList, reply);
}

export async function listActivitySnapshots(from: Date, to: Date, limit: number): Promise<ActivitySnapshot[]> {
  const reply = await invokeCommand("list_activity_snapshots", {
    from: from.toISOString(),
    to: to.toISOString(),
    limit,
  });
  return parseReply(snapshotList, reply);
}
