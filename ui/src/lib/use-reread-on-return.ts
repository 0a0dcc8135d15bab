import { useQueryClient } from "@tanstack/react-query";
import { useEffect } from "react";
import { onPageReturn } from "@/lib/page-return";

/**
 * Reads everything on screen again, the running entry included, each time the page comes back:
 * another window on the same folder may have started, stopped or changed entries meanwhile.
 */
export function useRereadOnReturn(): void {
  const client = useQueryClient();
  // A call already on its way is left to finish rather than sent again.
  useEffect(() => onPageReturn(() => void client.invalidateQueries({}, { cancelRefetch: false })), [client]);
}
