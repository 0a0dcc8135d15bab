import { startFirstScreen } from "@/app/first-screen";
import { queryClient } from "@/lib/query-client";
import "@/index.css";

// The marks tell where the start goes (bench/shell_bench.mjs reads them): the script begins to
// run, every module is evaluated, the first screen's data is in.
performance.mark("kelvodrim:script");

const rootElement = document.getElementById("root");
if (!rootElement) throw new Error("Root element #root topilmadi");

// The first screen's calls go out before the rest of the page is evaluated (React, the router, the
// screens), so the program answers them meanwhile. The bundle is one script: this import is
// inlined, and its modules run after this one's body.
const firstScreen = startFirstScreen(queryClient);
void import("@/app/start").then(({ startApp }) => {
  performance.mark("kelvodrim:modules");
  return firstScreen.then(() => {
    performance.mark("kelvodrim:data");
    startApp(rootElement);
  });
});
