"use strict";
// The file panel's drop zone: the chosen file or the invitation to choose one, its buttons,
// and the files dropped on the window, which the shell hands over as events.

const DropZone = (() => {
  const { byId } = typeof Dom === "object" ? Dom : require("./dom.js");
  const { formatDuration, formatSize } = typeof Texts === "object" ? Texts : require("./texts.js");

  function pickDroppedPath(paths) {
    const candidates = Array.isArray(paths) ? paths.filter((path) => typeof path === "string") : [];
    return candidates.find((path) => /\.(mp3|m4a)$/i.test(path)) ?? candidates[0] ?? null;
  }

  // Shows the file (null for none); locked while a job runs.
  function renderFile(file, locked) {
    byId("dropzone-empty").classList.toggle("hidden", file !== null);
    byId("dropzone-file").classList.toggle("hidden", file === null);
    byId("file-actions").classList.toggle("hidden", file === null);
    if (file !== null) {
      const name = byId("file-name");
      name.textContent = file.name;
      name.title = file.path;
      const meta = [formatSize(file.sizeBytes)];
      if (file.durationSeconds > 0) meta.push(formatDuration(file.durationSeconds));
      if (file.codec) meta.push(file.codec.toUpperCase());
      byId("file-meta").textContent = meta.join(" · ");
    }
    byId("file-change").disabled = locked;
    byId("file-remove").disabled = locked;
  }

  // The page's actions: choose() a file by dialog, remove() the one shown, load(path) a dropped
  // one; locked() while a job runs.
  function bindDropZone({ choose, remove, load, locked }) {
    // A click anywhere on the drop zone's box picks a file, but on the remove button.
    const dropzone = byId("dropzone");
    dropzone.parentElement.addEventListener("click", (event) => {
      if (event.target.closest("#file-remove")) remove();
      else choose();
    });
    dropzone.addEventListener("keydown", (event) => {
      if (event.target !== dropzone || (event.key !== "Enter" && event.key !== " ")) return;
      event.preventDefault();
      choose();
    });

    // The shell delivers dropped files as events; the webview must never open them itself.
    window.addEventListener("dragover", (event) => event.preventDefault());
    window.addEventListener("drop", (event) => event.preventDefault());

    const overlay = byId("drag-overlay");
    window.tonquel.listen("drag-enter", () => {
      if (!locked()) overlay.classList.remove("hidden");
    });
    window.tonquel.listen("drag-leave", () => overlay.classList.add("hidden"));
    window.tonquel.listen("drag-drop", (payload) => {
      overlay.classList.add("hidden");
      const path = pickDroppedPath(payload && payload.paths);
      if (path !== null) load(path);
    });
  }

  return { pickDroppedPath, renderFile, bindDropZone };
})();

if (typeof module === "object") module.exports = DropZone;
