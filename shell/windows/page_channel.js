// The page interface's channel on WebView2, injected before the page interface: a request goes
// out as a web message with a number, and its answer (the answer's JSON text, or an error
// text) comes back as a web message with that number. Events arrive as {event, payload}.
// Files dragged over the page go out as {drop: "enter" | "leave" | "drop"}, the dropped files
// beside the message as File objects, whose paths only the program can read.
(() => {
  "use strict";

  const webview = window.chrome.webview;
  const waiting = new Map();
  let lastId = 0;

  webview.addEventListener("message", ({ data }) => {
    if (data === null || typeof data !== "object") return;
    if (typeof data.event === "string") {
      window.__tonquelDeliver?.(data.event, data.payload);
      return;
    }
    const request = waiting.get(data.id);
    if (!request) return;
    waiting.delete(data.id);
    if (typeof data.error === "string") request.reject(new Error(data.error));
    else request.resolve(data.answer);
  });

  // Entering and leaving each element of the page fire their own events: the drag is over the
  // page from the first enter until as many leaves. Only drags that carry files count.
  let depth = 0;
  const carriesFiles = (event) => Array.from(event.dataTransfer?.types ?? []).includes("Files");
  window.addEventListener("dragenter", (event) => {
    if (!carriesFiles(event)) return;
    depth += 1;
    if (depth === 1) webview.postMessage({ drop: "enter" });
  });
  window.addEventListener("dragleave", (event) => {
    if (!carriesFiles(event) || depth === 0) return;
    depth -= 1;
    if (depth === 0) webview.postMessage({ drop: "leave" });
  });
  window.addEventListener("drop", (event) => {
    if (!carriesFiles(event)) return;
    // The view would open the file as a page otherwise.
    event.preventDefault();
    depth = 0;
    webview.postMessageWithAdditionalObjects({ drop: "drop" }, event.dataTransfer.files);
  });
  // A drop is only allowed where dragover was cancelled.
  window.addEventListener("dragover", (event) => {
    if (carriesFiles(event)) event.preventDefault();
  });

  Object.defineProperty(window, "__tonquelChannel", {
    value: Object.freeze({
      postMessage(text) {
        lastId += 1;
        const id = lastId;
        return new Promise((resolve, reject) => {
          waiting.set(id, { resolve, reject });
          webview.postMessage({ id, request: text });
        });
      },
    }),
  });
})();
