// The page interface's channel on WebView2, injected before the page interface: a request goes
// out as a web message with a number, and its answer (the answer's JSON text, or an error
// text) comes back as a web message with that number. Events arrive as {event, payload}.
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
