"use strict";
// Pure helpers of the page: numbers, errors, language choice and dropped paths.

const test = require("node:test");
const assert = require("node:assert/strict");
const page = require("../../ui/app.js");
const { inLanguage } = require("./in-language.js");

const MIB = 1024 * 1024;

test("formatDuration rounds to whole seconds and pads minutes to two digits", () => {
  const cases = [
    [0, "00:00"],
    [0.49, "00:00"],
    [0.5, "00:01"],
    [59.5, "01:00"],
    [205, "03:25"],
    [599.4, "09:59"],
    [6000, "100:00"],
    [-0.4, "00:00"],
    [-12, "00:00"],
    [NaN, "00:00"],
    [Infinity, "00:00"],
    [undefined, "00:00"],
    [null, "00:00"],
    ["75", "00:00"],
  ];
  for (const [seconds, expected] of cases) assert.equal(page.formatDuration(seconds), expected, String(seconds));
});

test("formatSize writes megabytes with one decimal in the language's number format", () => {
  const cases = [
    [1.5 * MIB, "1,5 MB", "1.5 MB"],
    [0, "0,0 MB", "0.0 MB"],
    [3.4 * MIB, "3,4 MB", "3.4 MB"],
    [100 * MIB, "100,0 MB", "100.0 MB"],
    [1234.375 * MIB, "1.234,4 MB", "1,234.4 MB"],
    [1, "0,0 MB", "0.0 MB"],
  ];
  for (const [bytes, german, english] of cases) {
    assert.equal(inLanguage("de", () => page.formatSize(bytes)), german);
    assert.equal(inLanguage("en", () => page.formatSize(bytes)), english);
  }
});

test("parseError splits a known code from its trimmed detail", () => {
  const cases = [
    ["busy", "busy", ""],
    ["save_failed\n", "save_failed", ""],
    ["ffmpeg_failed\n  first line\nsecond line\n\n", "ffmpeg_failed", "first line\nsecond line"],
    ["ffmpeg_missing\nNo such file or directory (os error 2)", "ffmpeg_missing", "No such file or directory (os error 2)"],
    ["io_failed\r\ndisk full", "io_failed", "disk full"],
    [new Error("not_found"), "not_found", ""],
    ["unknown", "unknown", ""],
  ];
  for (const [error, code, detail] of cases) {
    assert.deepEqual(page.parseError(error), { code, detail }, JSON.stringify(String(error)));
  }
});

test("parseError turns anything else into unknown with the whole text", () => {
  const cases = [
    ["cancelled", "cancelled"],
    ["cancelled\n", "cancelled\n"],
    ["Busy", "Busy"],
    ["missing field `path` \n", "missing field `path` \n"],
    [" busy", " busy"],
    [{ message: "" }, "[object Object]"],
    [new Error(""), "Error"],
    [42, "42"],
  ];
  for (const [error, detail] of cases) {
    assert.deepEqual(page.parseError(error), { code: "unknown", detail }, JSON.stringify(String(error)));
  }
});

test("parseError treats a missing or empty error as unknown without detail", () => {
  for (const error of [null, undefined, ""]) {
    assert.deepEqual(page.parseError(error), { code: "unknown", detail: "" });
  }
});

test("errorDetail names the refused file in the page's language, above the backend's detail", () => {
  const cases = [
    [{ code: "unsupported", detail: "", refusedName: "notes.txt" }, "Datei: notes.txt", "File: notes.txt"],
    [{ code: "ffmpeg_missing", detail: "program not found", refusedName: "a.mp3" },
      "Datei: a.mp3\nprogram not found", "File: a.mp3\nprogram not found"],
    [{ code: "ffmpeg_failed", detail: "line 1\nline 2", refusedName: "" }, "line 1\nline 2", "line 1\nline 2"],
    [{ code: "busy", detail: "", refusedName: "" }, "", ""],
  ];
  for (const [error, german, english] of cases) {
    assert.equal(inLanguage("de", () => page.errorDetail(error)), german);
    assert.equal(inLanguage("en", () => page.errorDetail(error)), english);
  }
  assert.deepEqual(["/music/Lied.mp3", "C:\\Musik\\Lied.m4a", "Lied.mp3", "/"].map(page.fileNameOf),
    ["Lied.mp3", "Lied.m4a", "Lied.mp3", ""]);
  assert.deepEqual(["/music/Lied.mp3", "C:\\Musik\\Lied.m4a", "Lied.mp3", "/"].map((path) => page.besideFile(path, "neu.mp3")),
    ["/music/neu.mp3", "C:\\Musik\\neu.mp3", "neu.mp3", "/neu.mp3"]);
});

test("initialLanguage prefers the stored choice, then the webview's language tag", () => {
  const cases = [
    [null, "de-AT", "de"],
    [null, "DE", "de"],
    [null, "de", "de"],
    [null, "en-US", "en"],
    [null, "fr", "en"],
    [null, "", "de"],
    [null, undefined, "de"],
    ["en", "de-DE", "en"],
    ["de", "en-US", "de"],
    ["fr", "en-US", "en"],
    ["", "de-CH", "de"],
  ];
  for (const [stored, tag, expected] of cases) {
    assert.equal(page.initialLanguage(stored, tag), expected, `${stored} ${tag}`);
  }
});

test("pickDroppedPath takes the first MP3 or M4A in any case, else the first path", () => {
  const cases = [
    [["/a/notes.txt", "/a/song.M4A", "/a/other.mp3"], "/a/song.M4A"],
    [["/a/Song.Mp3"], "/a/Song.Mp3"],
    [["/a/cover.png", "/a/readme.md"], "/a/cover.png"],
    [["/a/mp3", "/a/x.mp3.txt", "/a/y.mp3"], "/a/y.mp3"],
    [[], null],
    [undefined, null],
  ];
  for (const [paths, expected] of cases) assert.equal(page.pickDroppedPath(paths), expected, JSON.stringify(paths));
});

test("sameAsResult needs the done phase, the result's preset and the result's file", () => {
  const file = { path: "/music/a.mp3" };
  const result = { preset: "balanced", file };
  const cases = [
    [{ phase: "done", result, preset: "balanced", file: { path: "/music/a.mp3" } }, true],
    [{ phase: "done", result, preset: "strong", file }, false],
    [{ phase: "done", result, preset: "balanced", file: { path: "/music/b.mp3" } }, false],
    [{ phase: "done", result, preset: "balanced", file: null }, false],
    [{ phase: "done", result: null, preset: "balanced", file }, false],
    [{ phase: "error", result, preset: "balanced", file }, false],
  ];
  const before = { ...page.state };
  try {
    for (const [fields, expected] of cases) {
      Object.assign(page.state, fields);
      assert.equal(page.sameAsResult(), expected, JSON.stringify(fields));
    }
  } finally {
    Object.assign(page.state, before);
  }
});
