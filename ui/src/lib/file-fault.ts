import { create } from "zustand";

/**
 * Why a change could not reach the data file, as a failed command's reply names it (its `cause`,
 * beside `code` and `message`): the person can do something about each of these.
 */
export type FileFault = "FILE_READ_ONLY" | "FILE_REPLACED" | "DISK_FULL" | "DISK_ERROR";

export const FILE_FAULT_TEXT: Record<FileFault, { title: string; advice: string }> = {
  FILE_READ_ONLY: {
    title: "Ma'lumotlar fayliga yozib bo'lmayapti",
    advice:
      "O'zgarishlar saqlanmayapti. db.sqlite fayli va u turgan papkaga yozish mumkinligini tekshiring, so'ng amalni qaytadan bajaring.",
  },
  FILE_REPLACED: {
    title: "Ma'lumotlar fayli almashtirildi",
    advice:
      "Dastur ochiq turganda db.sqlite o'rniga boshqa fayl qo'yildi, shuning uchun o'zgarishlar saqlanmayapti. Dasturni yoping: keyingi ishga tushishda yangi fayl ochiladi.",
  },
  DISK_FULL: {
    title: "Diskda joy qolmadi",
    advice: "O'zgarishlar saqlanmayapti. Diskda joy bo'shating, so'ng amalni qaytadan bajaring.",
  },
  DISK_ERROR: {
    title: "Disk o'qish-yozish xatosini berdi",
    advice: "Bu o'zgarish saqlanmadi. Disk va uning ulanishini tekshiring, so'ng amalni qaytadan bajaring.",
  },
};

/** The data file's fault a command rejection names, if any. */
export function fileFaultOf(error: unknown): FileFault | null {
  if (typeof error !== "object" || error === null || !("cause" in error)) return null;
  const { cause } = error;
  return typeof cause === "string" && Object.hasOwn(FILE_FAULT_TEXT, cause) ? (cause as FileFault) : null;
}

/**
 * Whether a fault ends once a change is taken again. The program retries a file that takes no
 * write and goes on once it does; a replaced file takes no change for the rest of the run, so its
 * notice stays until the window closes (and no later success can be seen to end it).
 */
const ENDS_ON_SUCCESS: Record<FileFault, boolean> = {
  FILE_READ_ONLY: true,
  DISK_FULL: true,
  DISK_ERROR: true,
  FILE_REPLACED: false,
};

/** The fault the page has been told of, until a change is taken again (for the faults that end). */
export const useFileFault = create<{ fault: FileFault | null }>(() => ({ fault: null }));

/** Every failed change passes through here (the cache's mutation hook). */
export function noteFileFault(error: unknown): void {
  const fault = fileFaultOf(error);
  const shown = useFileFault.getState().fault;
  // A replaced file outlasts every other fault, so nothing is said over its notice.
  if (!fault || fault === shown || shown === "FILE_REPLACED") return;
  useFileFault.setState({ fault });
}

/** Every change the program took passes through here: the file takes writes again. */
export function noteChangeTaken(): void {
  const shown = useFileFault.getState().fault;
  if (shown && ENDS_ON_SUCCESS[shown]) useFileFault.setState({ fault: null });
}
