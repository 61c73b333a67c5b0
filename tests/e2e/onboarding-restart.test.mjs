// A restart after the demo was loaded but never generated: the stored flags still say so, yet the
// window opens on an empty project, which is no demo. No demo banner may claim otherwise, and a
// modal notification (from a local stand-in of the notifications service) is not held back by it.
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import http from "node:http";
import path from "node:path";
import { after, before, test } from "node:test";

import { waitFor } from "./driver.mjs";
import { openProgram } from "./ui.mjs";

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

let server;
let program;
let session;
let page;

before(async () => {
  program = await openProgram("restart", {
    prepare: async ({ env }) => {
      const appData = path.join(env.XDG_DATA_HOME, "com.tallowick.morvale");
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
      env.MORVALE_NOTIFICATIONS_URL = `http://127.0.0.1:${server.address().port}`;
    },
    watch: false,
  });
  ({ session, page } = program);
});

after(async () => {
  try {
    await program?.stop();
  } finally {
    if (server) await new Promise((resolve) => server.close(resolve));
  }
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
