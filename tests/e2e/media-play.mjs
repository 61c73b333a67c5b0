// What a media element of the page reports while it plays, for the tests that play clips and
// music in the real window.
import { waitFor } from "./driver.mjs";

// HTMLMediaElement.HAVE_ENOUGH_DATA.
export const ENOUGH_DATA = 4;

/** What the page's media element of the given selector reports about its playback. */
export function mediaState(session, selector) {
  return session.execute(
    "const m = document.querySelector(arguments[0]);" +
      "return m && { time: m.currentTime, ready: m.readyState, paused: m.paused, ended: m.ended," +
      "  error: m.error && m.error.code, width: m.videoWidth ?? 0, duration: m.duration, src: m.currentSrc," +
      "  audioTracks: m.audioTracks ? m.audioTracks.length : -1 };",
    [selector],
  );
}

/**
 * Waits until the element has had enough data to play on and has played past `seconds` without
 * an error, and answers its state then. The two are seen on any polls: a short track may have
 * ended, and dropped its ready state, by the time the machine gets to look again.
 */
export async function playedPast(session, selector, seconds, what) {
  let last;
  let enough = false;
  try {
    return await waitFor(
      async () => {
        last = await mediaState(session, selector);
        if (!last || last.error !== null) return null;
        enough ||= last.ready >= ENOUGH_DATA;
        return enough && last.time > seconds ? last : null;
      },
      what,
      30000,
    );
  } catch (error) {
    await session.screenshot(`playback-failed-${what.replace(/\W+/g, "-")}`);
    throw new Error(`${error.message}; last state: ${JSON.stringify(last)}`);
  }
}
