import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "@/app/app";
import { startFirstScreen } from "@/app/first-screen";
import { queryClient } from "@/lib/query-client";
import "@/index.css";

const rootElement = document.getElementById("root");
if (!rootElement) throw new Error("Root element #root topilmadi");

void startFirstScreen(queryClient).then(() =>
  createRoot(rootElement).render(
    <StrictMode>
      <App />
    </StrictMode>,
  ),
);
