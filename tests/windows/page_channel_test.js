// The page's side of a drop on WebView2 (shell/windows/page_channel.js), in a window of
// Node's own: the drag's enter and leave over nested elements, the dropped files beside the
// message, and drags that carry no files.
"use strict";
const assert = require("node:assert");
const fs = require("node:fs");
const path = require("node:path");
const test = require("node:test");
const vm = require("node:vm");

const source = fs.readFileSync(path.join(__dirname, "../../shell/windows/page_channel.js"), "utf8");

function loadedChannel() {
  const window = new EventTarget();
  const sent = [];
  // The script's objects belong to its own context: copied, they compare with this one's.
  const copy = (message) => JSON.parse(JSON.stringify(message));
  window.chrome = {
    webview: Object.assign(new EventTarget(), {
      postMessage: (message) => sent.push({ message: copy(message) }),
      postMessageWithAdditionalObjects: (message, objects) =>
        sent.push({ message: copy(message), objects: Array.from(objects) }),
    }),
  };
  vm.runInNewContext(source, { window, Object, Map, Array, Promise, Error });
  const drag = (type, types, files = []) => {
    const event = new Event(type, { cancelable: true });
    event.dataTransfer = { types, files };
    window.dispatchEvent(event);
    return event;
  };
  return { sent, drag };
}

test("a drag over nested elements is one enter and one leave", () => {
  const { sent, drag } = loadedChannel();
  drag("dragenter", ["Files"]);
  drag("dragenter", ["Files"]);
  drag("dragleave", ["Files"]);
  assert.deepStrictEqual(sent, [{ message: { drop: "enter" } }]);
  drag("dragleave", ["Files"]);
  drag("dragleave", ["Files"]);
  assert.deepStrictEqual(sent, [{ message: { drop: "enter" } }, { message: { drop: "leave" } }]);
});

test("dropped files go beside the drop, and the next drag starts afresh", () => {
  const { sent, drag } = loadedChannel();
  drag("dragenter", ["Files"]);
  drag("dragenter", ["Files"]);
  assert.ok(drag("dragover", ["Files"]).defaultPrevented, "a drop is allowed only where dragover was cancelled");
  const files = [{ name: "a.mp3" }, { name: "b.m4a" }];
  assert.ok(drag("drop", ["Files"], files).defaultPrevented, "the view must not open the file");
  drag("dragenter", ["Files"]);
  assert.deepStrictEqual(sent, [
    { message: { drop: "enter" } },
    { message: { drop: "drop" }, objects: files },
    { message: { drop: "enter" } },
  ]);
});

test("drags without files are left to the page", () => {
  const { sent, drag } = loadedChannel();
  drag("dragenter", ["text/plain"]);
  assert.strictEqual(drag("dragover", ["text/plain"]).defaultPrevented, false);
  drag("drop", ["text/plain"]);
  drag("dragleave", ["text/plain"]);
  assert.deepStrictEqual(sent, []);
});
