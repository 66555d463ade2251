// Files dragged onto the window from outside: the shell takes them and tells the page.

import assert from "node:assert/strict";
import path from "node:path";
import { test } from "node:test";

import { dragFiles, launchProgram, makeTone, scratchDir } from "./harness.mjs";

test("dragged files reach the page as events and the view never opens them", async () => {
  const fixtures = scratchDir("fixtures");
  const song = makeTone(fixtures, "Mein Lied #1.mp3", 2);
  const other = path.join(fixtures, "notes.txt");
  const run = await launchProgram();
  try {
    const { driver } = run;
    await driver.executeScript(`
      window.dragEvents = [];
      for (const name of ["drag-enter", "drag-leave", "drag-drop"]) {
        window.tonquel.listen(name, (payload) => window.dragEvents.push({ name, payload }));
      }`);
    const takeEvents = () => driver.executeScript("const seen = window.dragEvents; window.dragEvents = []; return seen;");
    // The middle of the centred 1200 x 780 window on the 1920 x 1080 screen.
    const [x, y] = [960, 540];

    await dragFiles("leave", x, y, [song]);
    assert.deepEqual(await takeEvents(), [
      { name: "drag-enter", payload: { paths: [song] } },
      { name: "drag-leave", payload: {} },
    ]);

    await dragFiles("drop", x, y, [song, other]);
    await driver.sleep(300);
    assert.deepEqual(await takeEvents(), [
      { name: "drag-enter", payload: { paths: [song, other] } },
      { name: "drag-drop", payload: { paths: [song, other] } },
    ]);
    assert.equal(await driver.getCurrentUrl(), "tonquel://app/index.html");
    await run.screenshot("after-drop");
  } finally {
    await run.stop();
  }
});
