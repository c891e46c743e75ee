// One test file's peers for the campaign pages' browser tests: the local server, the built UI and
// Chromium, started once; after each test the fault switches are cleared and its pages closed.
import type { Server } from 'node:http';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll } from 'vitest';
import { launchChromium } from '../support/browser';
import { LocalServer } from '../support/server';
import { setFaults } from './campaignsSupport';
import { buildHarness, serveUi } from './frameSupport';

/** Registers the file's hooks; `newPage()` opens a desktop-sized page in a fresh context. */
export function campaignSuite(): { newPage: () => Promise<Page> } {
  let server: LocalServer;
  let ui: Server;
  let browser: Browser;
  let harness: { dir: string; remove: () => void };
  const contexts: BrowserContext[] = [];

  beforeAll(async () => {
    [server, harness] = await Promise.all([LocalServer.start(), buildHarness()]);
    ui = await serveUi(harness.dir);
    browser = await launchChromium();
  });

  afterEach(async () => {
    await setFaults({});
    await Promise.all(contexts.splice(0).map((c) => c.close()));
  });

  afterAll(async () => {
    await browser?.close();
    await new Promise((r) => (ui ? ui.close(r) : r(undefined)));
    await server?.stop();
    harness?.remove();
  });

  return {
    newPage: async () => {
      const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
      contexts.push(context);
      return context.newPage();
    },
  };
}
