import { QueryClientProvider } from "@tanstack/react-query";
import { useState } from "react";
import { createHashRouter, RouterProvider } from "react-router";
import { routes } from "@/app/routes";
import { queryClient } from "@/lib/query-client";

export function App() {
  // One router per mounted app; it reads and writes the address fragment.
  const [router] = useState(() => createHashRouter(routes));
  return (
    <QueryClientProvider client={queryClient}>
      <RouterProvider router={router} />
    </QueryClientProvider>
  );
}
