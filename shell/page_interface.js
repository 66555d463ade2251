// The page's window onto the program, injected before the page's own script. It offers the
// page exactly these operations and nothing else of the system.
(() => {
  "use strict";

  // WebKit's message handler answers each message with a promise. A webview without one (WebView2)
  // has its shell define a channel that does the same before this script runs.
  const channel = window.__tonquelChannel ?? window.webkit.messageHandlers.tonquel;
  const localFileBase = "@LOCAL_FILE_BASE@";
  const listeners = new Map();

  // Every answer travels as JSON text; a refusal arrives as an Error whose message is the
  // error text, which the page gets back as the plain string.
  function request(message) {
    return channel.postMessage(JSON.stringify(message)).then(
      (answer) => JSON.parse(answer),
      (failure) => {
        throw failure instanceof Error ? failure.message : String(failure);
      },
    );
  }

  // The program calls this to deliver an event; a failing handler does not stop the others.
  function deliver(name, payload) {
    for (const handler of [...(listeners.get(name) ?? [])]) {
      try {
        handler(payload);
      } catch (error) {
        setTimeout(() => {
          throw error;
        });
      }
    }
  }
  Object.defineProperty(window, "__tonquelDeliver", { value: deliver });

  window.tonquel = {
    invoke(command, args = {}) {
      return request({ kind: "invoke", command, args });
    },
    listen(eventName, handler) {
      if (!listeners.has(eventName)) listeners.set(eventName, new Set());
      const entry = (payload) => handler(payload);
      listeners.get(eventName).add(entry);
      return () => listeners.get(eventName).delete(entry);
    },
    openDialog(options = {}) {
      return request({ kind: "openDialog", options });
    },
    saveDialog(options = {}) {
      return request({ kind: "saveDialog", options });
    },
    fileUrl(path) {
      return localFileBase + String(path).split("/").map(encodeURIComponent).join("/");
    },
    version() {
      return request({ kind: "version" });
    },
    // Has the program speak the text to a screen reader, where the webview's live regions reach
    // none; elsewhere it answers without a word.
    announce(text) {
      return request({ kind: "announce", text: String(text) });
    },
  };
})();
