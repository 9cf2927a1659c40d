// One chromium for the whole browser suite: each test file connects to it instead of starting its
// own, which saves a browser start (a second or two of a 2-core machine) per file.
import type { TestProject } from "vitest/node";
import { chromium } from "playwright-core";
import { CHROMIUM_OPTIONS } from "./chromium";

declare module "vitest" {
  export interface ProvidedContext {
    browserEndpoint: string;
  }
}

export default async function setup(project: TestProject): Promise<() => Promise<void>> {
  const server = await chromium.launchServer(CHROMIUM_OPTIONS);
  project.provide("browserEndpoint", server.wsEndpoint());
  return () => server.close();
}
