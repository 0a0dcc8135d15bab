/** Hands text to the web view as a file download through a temporary link. */
export function downloadText(fileName: string, text: string, mediaType = "text/plain;charset=utf-8"): void {
  const blob = new Blob([text], { type: mediaType });
  const url = URL.createObjectURL(blob);
  const link = document.createElement("a");
  link.href = url;
  link.download = fileName;
  document.body.appendChild(link);
  try {
    link.click();
  } finally {
    link.remove();
    URL.revokeObjectURL(url);
  }
}
