import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./shell/App";
// Every stylesheet of the folder goes into the one bundle, in file-name order (the number prefixes set
// the cascade), so each area adds its own file without touching a shared list.
import.meta.glob("./styles/*.css", { eager: true });

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
