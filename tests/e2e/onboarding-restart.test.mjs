// A restart after the demo was loaded but never generated: the stored flags still say so, yet the
// window opens on an empty project, which is no demo. No demo banner may claim otherwise, and a
// modal notification (from a local stand-in of the notifications service) is not held back by it.
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import http from "node:http";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";

import { Session, startDriver, stopDriver, waitFor } from "./driver.mjs";
import { Page } from "./ui.mjs";

const NOTICE = {
  id: "spring-2027",
  title: "Spring templates are here",
  body: "Twelve new layouts for seasonal campaigns.",
  kind: "update",
  display: "modal",
  cta_label: null,
  cta_url: null,
  date: "2027-03-01",
};

let work;
let server;
let driver;
let session;
let page;

before(async () => {
  work = mkdtempSync(path.join(tmpdir(), "morvale-e2e-restart-"));
  const data = path.join(work, "data");
  const appData = path.join(data, "com.tallowick.morvale");
  mkdirSync(appData, { recursive: true });
  writeFileSync(
    path.join(appData, "onboarding.json"),
    JSON.stringify({ demo_loaded: true, demo_generated: false, own_project_started: false, add_section_tooltip_shown: false }),
  );
  server = http.createServer((req, res) => {
    const found = req.url.startsWith("/api/notifications");
    res.writeHead(found ? 200 : 404, { "content-type": "application/json" });
    res.end(found ? JSON.stringify({ notifications: [NOTICE] }) : "{}");
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  driver = await startDriver({
    ...process.env,
    XDG_DATA_HOME: data,
    MORVALE_NOTIFICATIONS_URL: `http://127.0.0.1:${server.address().port}`,
  });
  session = await Session.create(driver);
  page = new Page(session);
  await waitFor(() => session.execute("return document.readyState === 'complete'"), "the page to load");
});

after(async () => {
  if (session) await session.delete().catch(() => {});
  await stopDriver(driver);
  if (server) await new Promise((resolve) => server.close(resolve));
  if (work) rmSync(work, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
});

test("after a restart with the demo unfinished, no demo banner shows and the modal notification does", async () => {
  await page.waitForElement(`//*[@role='dialog'][contains(., '${NOTICE.title}')]`, "the notification dialog");
  const text = await page.text();
  assert.match(text, /Untitled Project/);
  assert.doesNotMatch(text, /This is a demo project/);
  await session.screenshot("restart-after-an-unfinished-demo-shows-the-notification");

  await page.click("Got it");
  await waitFor(async () => (await page.find("//*[@role='dialog']")).length === 0, "the dialog to close");
  assert.doesNotMatch(await page.text(), /This is a demo project/);
});
