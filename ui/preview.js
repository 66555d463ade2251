"use strict";
// The loaded song's preview while no result is shown: the excerpt the backend placed, the six
// presets' previews of it as they come, and one player over them that keeps the position when
// the preset or the Original/preset side changes.

const Preview = (() => {
  const { hasOwn, byId, setText } = typeof Dom === "object" ? Dom : require("./dom.js");
  const { t, presetLabel, parseError, isCancellation, formatDuration } =
    typeof Texts === "object" ? Texts : require("./texts.js");
  const { createPlayer } = typeof Player === "object" ? Player : require("./player.js");
  const { markPreviewPending } = typeof Presets === "object" ? Presets : require("./presets.js");
  const { loudnessDifference, matchedVolumes, renderLoudnessMatch } =
    typeof Loudness === "object" ? Loudness : require("./loudness.js");
  const { renderSpectrum } = typeof Spectrum === "object" ? Spectrum : require("./spectrum.js");

  // The previews of the song on show: null, or { path, excerpt (null until the backend placed
  // it), ready (key -> local path), loudness (key -> the preview's loudness record against the
  // original excerpt), spectrum (key -> its band levels and the original excerpt's), failed
  // (key -> error code), error (the request's parsed error or null), listening ("preset" or
  // "original"), kept (null, or the keys of the previews shown before a job held them) }.
  let preview = null;

  // The page around the preview, given by connectPreview: its state record (read for the selected
  // preset and the phase), renderPresets(), renderResult() and announce(text).
  let page = null;

  function connectPreview(around) {
    page = around;
  }

  // The preview key the player plays: the original's, or the selected preset's.
  function previewKey() {
    return preview.listening === "original" ? "original" : page.state.preset;
  }

  // Whether the preset's preview is still being made for the song on show.
  function previewPending(key) {
    return preview !== null && preview.error === null && page.state.phase === "idle" &&
      !hasOwn(preview.ready, key) && !hasOwn(preview.failed, key);
  }

  function previewStatus() {
    const key = previewKey();
    const code = preview.error !== null ? preview.error.code : preview.failed[key];
    if (code !== undefined) return t("preview.unavailable", { reason: t(`errors.${code}`) });
    return hasOwn(preview.ready, key) ? "" : t("preview.preparing");
  }

  function renderPreview() {
    byId("state-empty").classList.toggle("previewing", preview !== null);
    byId("preview").classList.toggle("hidden", preview === null);
    if (preview === null) return;
    const excerpt = preview.excerpt;
    setText(byId("preview-span"), excerpt === null ? "" : t("preview.span", {
      from: formatDuration(excerpt.start),
      to: formatDuration(excerpt.start + excerpt.seconds),
    }));
    setText(byId("preview-preset"), presetLabel(page.state.preset));
    for (const [id, side] of [["preview-original", "original"], ["preview-preset", "preset"]]) {
      const pressed = preview.listening === side;
      byId(id).classList.toggle("active", pressed);
      byId(id).setAttribute("aria-pressed", String(pressed));
    }
    setText(byId("preview-status"), previewStatus());
    renderPreviewLoudness();
    renderSpectrum(byId("preview-spectrum"), preview.spectrum[page.state.preset], presetLabel(page.state.preset));
    previewPlayer().render();
  }

  // The original is matched to the selected preset's preview; each preset's preview to the original.
  function renderPreviewLoudness() {
    const matching = page.state.matchLoudness;
    const difference = loudnessDifference(preview.loudness[page.state.preset]);
    renderLoudnessMatch(byId("preview-match"), difference, matching);
    const media = previewMedia();
    media.setVolume("original", matchedVolumes(difference, matching).original);
    for (const key of Object.keys(preview.ready)) {
      if (key === "original") continue;
      media.setVolume(key, matchedVolumes(loudnessDifference(preview.loudness[key]), matching).processed);
    }
  }

  // The previews' media behind one player: an element per preview, each loaded as soon as it is
  // ready, so that a switch between presets only hands the position and the playing over, with no
  // load in between. The player sees the current key's element through the members of a media
  // element it uses; play() before that element exists waits for it.
  function createPreviewMedia(container) {
    const elements = new Map();
    const listeners = [];
    let currentKey = null;
    let position = 0;
    let waiting = false;

    const current = () => elements.get(currentKey) ?? null;
    // Events of the other elements (a pause on switching away) are not the player's business.
    const attach = (audio, name, handler) => audio.addEventListener(name, (event) => {
      if (audio === current()) handler(event);
    });
    const changed = () => {
      for (const handler of new Set(listeners.map((listener) => listener.handler))) handler();
    };

    return {
      get paused() {
        const audio = current();
        return !waiting && (audio === null || audio.paused);
      },
      get currentTime() {
        const audio = current();
        return audio === null ? position : audio.currentTime;
      },
      set currentTime(seconds) {
        position = seconds;
        const audio = current();
        if (audio !== null) audio.currentTime = seconds;
      },
      get duration() {
        const audio = current();
        return audio === null ? NaN : audio.duration;
      },
      play() {
        const audio = current();
        if (audio !== null) return audio.play();
        waiting = true;
        changed();
        return Promise.resolve();
      },
      pause() {
        waiting = false;
        const audio = current();
        if (audio !== null) audio.pause();
        changed();
      },
      addEventListener(name, handler) {
        listeners.push({ name, handler });
        for (const audio of elements.values()) attach(audio, name, handler);
      },
      add(key, url) {
        if (elements.has(key)) return;
        const audio = document.createElement("audio");
        audio.preload = "auto";
        audio.setAttribute("aria-hidden", "true"); // the page's player stands for it
        audio.dataset.preview = key;
        for (const { name, handler } of listeners) attach(audio, name, handler);
        audio.src = url;
        container.append(audio);
        elements.set(key, audio);
        if (key !== currentKey) return;
        audio.currentTime = position;
        if (waiting) {
          waiting = false;
          audio.play().catch(() => {});
        }
        changed();
      },
      setVolume(key, volume) {
        const audio = elements.get(key);
        if (audio !== undefined && audio.volume !== volume) audio.volume = volume;
      },
      // Makes the key's preview the one heard, at the same position, playing if the other played.
      switchTo(key) {
        if (key === currentKey) return;
        const playing = !this.paused;
        const from = current();
        if (from !== null) {
          position = from.currentTime;
          from.pause();
        }
        currentKey = key;
        const to = current();
        waiting = to === null && playing;
        if (to !== null) {
          to.currentTime = position;
          if (playing) to.play().catch(() => {});
        }
        changed();
      },
      clear() {
        for (const audio of elements.values()) {
          audio.pause();
          audio.removeAttribute("src");
          audio.load();
          audio.remove();
        }
        elements.clear();
        currentKey = null;
        position = 0;
        waiting = false;
        changed();
      },
    };
  }

  // Made when the first preview is shown, like the result's player.
  let previewMediaInstance = null;
  let previewPlayerInstance = null;

  function previewMedia() {
    previewMediaInstance ??= createPreviewMedia(byId("preview-player"));
    return previewMediaInstance;
  }

  function previewPlayer() {
    if (previewPlayerInstance === null) {
      previewPlayerInstance = createPlayer(previewMedia(),
        () => (preview !== null && preview.excerpt !== null ? preview.excerpt.seconds : 0));
      byId("preview-player").append(previewPlayerInstance.element);
    }
    return previewPlayerInstance;
  }

  // Only the answer to the latest preview request counts, and the preview-ready events count
  // once it came: until then they may be the replaced song's last ones.
  let latestPreview = 0;
  let previewsPlaced = false;
  // Whether the backend may hold previews of the song: from the request until they are dropped,
  // through a job, which keeps those written.
  let previewsRequested = false;
  // The song whose previews a job holds, with the keys of those shown, or null. Asked for again,
  // the backend announces the kept ones at once, and those events may overtake the answer: they
  // count from the request on, and those shown before come back without a word.
  let held = null;

  // Starts the previews of the song on show, the selected preset's first.
  function startPreview(path) {
    const kept = held !== null && held.path === path ? held.shown : null;
    stopPreview();
    preview = {
      path, excerpt: null, ready: {}, loudness: {}, spectrum: {}, failed: {}, error: null, listening: "preset", kept,
    };
    previewMedia().switchTo(previewKey());
    previewsRequested = true;
    const request = ++latestPreview;
    const isCurrent = () => request === latestPreview && preview !== null;
    const preset = page.state.preset;
    window.tonquel.invoke("preview_file", { path, preset }).then(
      (excerpt) => {
        if (!isCurrent()) return;
        preview.excerpt = excerpt;
        previewsPlaced = true;
        // A card chosen while the excerpt was being placed is made next.
        if (page.state.preset !== preset) askPreviewFirst(page.state.preset);
        page.renderResult();
      },
      (error) => {
        const parsed = parseError(error);
        if (!isCurrent() || isCancellation(parsed)) return;
        preview.error = parsed;
        page.renderPresets();
        page.renderResult();
      },
    );
  }

  // Stops the preview player and forgets the previews. What the backend does with its own comes
  // with the command that follows: a job keeps those written for the song's next request, another
  // song's previews and cancel_preview delete them.
  function stopPreview() {
    latestPreview += 1;
    previewsPlaced = false;
    held = null;
    if (previewMediaInstance !== null) previewMediaInstance.clear();
    preview = null;
  }

  // Stops the preview player for a job, which keeps the backend's previews written so far.
  function holdPreview() {
    const kept = preview === null ? null : { path: preview.path, shown: new Set(Object.keys(preview.ready)) };
    stopPreview();
    held = kept;
  }

  // Pauses the preview's player; the previews stay.
  function pausePreview() {
    if (previewMediaInstance !== null) previewMediaInstance.pause();
  }

  // Forgets the previews, and lets the backend delete its own, those a job kept too.
  function dropPreview() {
    if (!previewsRequested) return;
    previewsRequested = false;
    stopPreview();
    window.tonquel.invoke("cancel_preview").catch(() => {});
  }

  // A preset chosen before its preview is ready is made next.
  function askPreviewFirst(key) {
    if (preview === null || !previewsPlaced || !previewPending(key)) return;
    window.tonquel.invoke("preview_file", { path: preview.path, preset: key }).catch(() => {});
  }

  function setPreviewListening(which) {
    if (preview === null) return;
    preview.listening = which;
    previewMedia().switchTo(previewKey());
    renderPreview();
  }

  function previewReady(payload) {
    if (preview === null || !payload || typeof payload.preset !== "string") return;
    if (!previewsPlaced && preview.kept === null) return;
    const key = payload.preset;
    if (hasOwn(preview.ready, key) || hasOwn(preview.failed, key)) return;
    if (typeof payload.path === "string" && payload.path !== "") {
      preview.ready[key] = payload.path;
      preview.loudness[key] = payload.loudness;
      preview.spectrum[key] = payload.spectrum;
      previewMedia().add(key, window.tonquel.fileUrl(payload.path));
    } else {
      preview.failed[key] = parseError(payload.error).code;
    }
    for (const card of document.querySelectorAll(".preset")) {
      markPreviewPending(card, previewPending(card.dataset.preset));
    }
    page.renderResult();
    const heardBefore = preview.kept !== null && preview.kept.has(key);
    if (key === previewKey() && hasOwn(preview.ready, key) && !heardBefore) {
      page.announce(t("preview.ready", { preset: key === "original" ? t("result.original") : presetLabel(key) }));
    }
  }

  // A newly chosen preset is heard at once if the preset side plays, and made next.
  function presetChosen(key) {
    if (preview !== null && preview.listening === "preset") previewMedia().switchTo(key);
    askPreviewFirst(key);
  }

  return { connectPreview, previewPending, renderPreview, startPreview, holdPreview, pausePreview, dropPreview,
    presetChosen, setPreviewListening, previewReady };
})();

if (typeof module === "object") module.exports = Preview;
