import { vi } from "vitest";
import { downloadText } from "./download-text";

it("downloads through a temporary link and releases the address", async () => {
  let blob: Blob | undefined;
  const create = vi.fn((b: Blob) => {
    blob = b;
    return "blob:kelvodrim/1";
  });
  const revoke = vi.fn();
  Object.assign(URL, { createObjectURL: create, revokeObjectURL: revoke });
  const clicked: { href: string; download: string; attached: boolean }[] = [];
  vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (this: HTMLAnchorElement) {
    clicked.push({ href: this.href, download: this.download, attached: this.isConnected });
  });

  downloadText("faktura-2026-06-09.csv", "Loyiha,Soat\r\nWeb,1.50", "text/csv;charset=utf-8");

  expect(clicked).toEqual([{ href: "blob:kelvodrim/1", download: "faktura-2026-06-09.csv", attached: true }]);
  expect(document.querySelectorAll("a")).toHaveLength(0);
  expect(revoke).toHaveBeenCalledWith("blob:kelvodrim/1");
  expect(blob?.type).toBe("text/csv;charset=utf-8");
  expect(await blob?.text()).toBe("Loyiha,Soat\r\nWeb,1.50");
});
