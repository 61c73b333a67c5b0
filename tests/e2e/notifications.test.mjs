// Notifications from a local HTTPS service in the real window: the banner and the modal show what
// the service sent, a dismissal takes the notification away, and after a restart of the program
// the dismissed ones stay away while the others come back.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";

import { waitFor } from "./driver.mjs";
import { serveNotifications } from "./notify-service.mjs";
import { openProgram, restartProgram } from "./ui.mjs";

const NOTIFICATIONS = [
  {
    id: "spring-modal", title: "Spring templates are here", body: "Ten new layouts.\n\n  Try them in the editor.  ",
    kind: "update", display: "modal", cta_label: null, cta_url: null, date: "2026-12-01",
  },
  {
    id: "maintenance", title: "Render service maintenance", body: "Tonight\n   from 22:00",
    kind: "warning", display: "banner", cta_label: "Details", cta_url: "http://example.com/plain", date: "2026-12-02",
  },
  {
    id: "webinar", title: "Join the webinar", body: "Thursday at noon",
    kind: "info", display: "banner", cta_label: "Sign up", cta_url: "https://example.com/webinar", date: "2026-12-03",
  },
];

let server;
let program;
// Every request the service received: {url, agent}.
const requests = [];

before(async () => {
  program = await openProgram("notify", {
    prepare: async (fresh) => {
      server = await serveNotifications(fresh, NOTIFICATIONS, requests);
    },
    watch: false,
  });
});

after(async () => {
  try {
    await program?.stop();
  } finally {
    if (server) await new Promise((resolve) => server.close(resolve));
  }
});

const bannerText = (session) =>
  session.execute("const b = document.querySelector('[role=status]'); return b ? b.innerText : null");
const dialogText = (session) =>
  session.execute("const d = document.querySelector('[role=dialog]'); return d ? d.innerText : null");

test("the service's notifications show as the modal and the banner, and dismissing takes them away", async () => {
  const { session, page } = program;
  const dialog = await waitFor(() => dialogText(session), "the modal notification");
  assert.match(dialog, /^Update\n/i, "the eyebrow of an update");
  assert.match(dialog, /Spring templates are here/);
  assert.match(dialog, /Ten new layouts\.\s+Try them in the editor\./);
  // The plain-http link was dropped by the back-end: no button offers it.
  const banner = await waitFor(() => bannerText(session), "the banner");
  assert.match(banner, /Render service maintenance — Tonight from 22:00/);
  assert.doesNotMatch(banner, /Details/);
  await session.screenshot("notify-1-modal-and-banner-from-service");

  assert.equal(requests.length, 1);
  assert.match(requests[0].url, /^\/api\/notifications\?app_version=\d+\.\d+\.\d+&platform=linux$/);
  assert.match(requests[0].agent, /^Morvale\/\d+\.\d+\.\d+ \(linux\)$/);

  await page.click("Got it");
  await waitFor(async () => (await dialogText(session)) === null, "the modal to close");
  await page.clickNamed("Dismiss");
  // The next banner takes the dismissed one's place, with its secure call to action.
  await waitFor(async () => /Join the webinar/.test((await bannerText(session)) ?? ""), "the next banner");
  await page.button("Sign up");
  const store = path.join(program.env.XDG_DATA_HOME, "com.tallowick.morvale", "notifications.json");
  await waitFor(() => {
    try {
      return JSON.parse(readFileSync(store, "utf8")).dismissed.length === 2;
    } catch {
      return false; // not written yet
    }
  }, "both dismissals stored");
  assert.deepEqual(JSON.parse(readFileSync(store, "utf8")), { dismissed: ["spring-modal", "maintenance"] });
  await session.screenshot("notify-2-next-banner-after-dismissals");
});

test("after a restart the dismissed notifications stay away", async () => {
  const { session } = await restartProgram(program);
  // The answer of the new fetch has arrived once the remaining banner shows.
  await waitFor(async () => /Join the webinar/.test((await bannerText(session)) ?? ""), "the remaining banner", 30000);
  assert.equal(requests.length, 2, "the restarted program asked the service again");
  assert.equal(await dialogText(session), null, "the dismissed modal is not shown again");
  assert.doesNotMatch(await program.page.text(), /Render service maintenance|Spring templates/);
  await session.screenshot("notify-3-after-restart-only-undismissed");
});
