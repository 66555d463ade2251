// What the X server shows, read with xwd: a window's own contents against the screen at its
// place. A window can draw itself in full and still not be shown, so only the screen tells
// what a person sees.

import { spawnSync } from "node:child_process";
import { writeFileSync } from "node:fs";

// An image in xwd's format: its size and its pixels as 0xRRGGBB.
function readXwd(data) {
  const field = (index) => data.readUInt32BE(index * 4);
  const [headerSize, width, height, byteOrder, bitsPerPixel, bytesPerLine, colours] =
    [field(0), field(4), field(5), field(7), field(11), field(12), field(19)];
  if (bitsPerPixel !== 24 && bitsPerPixel !== 32) throw new Error(`xwd gave ${bitsPerPixel} bits per pixel`);
  const pixels = headerSize + colours * 12;
  const bytes = bitsPerPixel / 8;
  return {
    width,
    height,
    pixel(x, y) {
      const at = pixels + y * bytesPerLine + x * bytes;
      return (byteOrder === 0 ? data.readUIntLE(at, bytes) : data.readUIntBE(at, bytes)) & 0xffffff;
    },
  };
}

function capture(displayName, target) {
  const taken = spawnSync("xwd", ["-display", displayName, "-silent", ...target],
    { maxBuffer: 64 * 1024 * 1024, timeout: 20000 });
  if (taken.status !== 0) throw new Error(`xwd ${target.join(" ")} failed: ${taken.stderr}`);
  return taken.stdout;
}

// How the screen shows a window (an X window id, its place on the screen in device pixels):
// the share of the window's pixels that the screen shows as the window has them, and how many
// colours the window has. The screen goes to the file when one is named.
export function shownOnScreen(displayName, id, place, screenFile = null) {
  const screenData = capture(displayName, ["-root"]);
  if (screenFile) writeFileSync(screenFile, screenData);
  const screen = readXwd(screenData);
  const own = readXwd(capture(displayName, ["-id", id]));
  let compared = 0;
  let same = 0;
  const colours = new Set();
  // Every third pixel each way is plenty to tell a window shown from one that is not.
  for (let y = 0; y < own.height; y += 3) {
    for (let x = 0; x < own.width; x += 3) {
      const onScreen = { x: place.x + x, y: place.y + y };
      if (onScreen.x < 0 || onScreen.y < 0 || onScreen.x >= screen.width || onScreen.y >= screen.height) continue;
      const pixel = own.pixel(x, y);
      colours.add(pixel);
      compared += 1;
      if (screen.pixel(onScreen.x, onScreen.y) === pixel) same += 1;
    }
  }
  return { shown: compared === 0 ? 0 : same / compared, colours: colours.size };
}
