import { useState } from "react";
import { z } from "zod";
import { useShellEvent } from "@/lib/bridge";

export const DOWNLOAD_SAVED = "download:saved";
export const DOWNLOAD_FAILED = "download:failed";

const savedPayload = z.object({ path: z.string() });
const failedPayload = z.object({ message: z.string() });

type Notice = { kind: "saved" | "failed"; text: string } | null;

/**
 * Where the shell put the last download, or why it could not, from its two events; `clear`
 * forgets it before a new download starts.
 */
export function useDownloadNotice(): { notice: Notice; clear: () => void } {
  const [notice, setNotice] = useState<Notice>(null);

  useShellEvent(DOWNLOAD_SAVED, (payload) => {
    const parsed = savedPayload.safeParse(payload);
    if (parsed.success) setNotice({ kind: "saved", text: `Fayl saqlandi: ${parsed.data.path}` });
    else console.error(`${DOWNLOAD_SAVED}: unexpected payload`, payload);
  });
  useShellEvent(DOWNLOAD_FAILED, (payload) => {
    const parsed = failedPayload.safeParse(payload);
    const reason = parsed.success ? parsed.data.message : "noma'lum";
    setNotice({ kind: "failed", text: `Faylni saqlab bo'lmadi: ${reason}` });
  });

  return { notice, clear: () => setNotice(null) };
}

export function DownloadNotice({ notice }: { notice: Notice }) {
  if (!notice) return null;
  return notice.kind === "saved" ? (
    <p role="status" className="selectable break-all text-sm text-muted-foreground">
      {notice.text}
    </p>
  ) : (
    <p role="alert" className="text-sm text-destructive">
      {notice.text}
    </p>
  );
}
