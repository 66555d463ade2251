"use strict";
// The page's own player, and the result's player with its Original/Processed switch.

const Player = (() => {
  const { hasOwn, element, setText } = typeof Dom === "object" ? Dom : require("./dom.js");
  const { t, formatDuration } = typeof Texts === "object" ? Texts : require("./texts.js");
  const { setIcon } = typeof Icons === "object" ? Icons : require("./icons.js");

  // The player's clock in whole seconds: the elapsed time, and the rest of the rounded length, so
  // that the two add up to the length the result shows.
  function playerClock(position, duration) {
    const total = Number.isFinite(duration) && duration > 0 ? Math.round(duration) : 0;
    const reached = Number.isFinite(position) && position > 0 ? Math.floor(position) : 0;
    const elapsed = Math.min(reached, total);
    return { elapsed, remaining: total - elapsed, total };
  }

  const SEEK_STEP_SECONDS = 5;

  function setAttributeIfChanged(node, name, value) {
    if (node.getAttribute(name) !== value) node.setAttribute(name, value);
  }

  // Where a key on the player seeks to, inside the length: the arrows 5 s, the page keys a tenth
  // of the length (at least 5 s), Home and End to either end. Null for any other key, or while
  // the length is unknown.
  function seekTarget(key, position, duration) {
    if (!(Number.isFinite(duration) && duration > 0)) return null;
    const from = Number.isFinite(position) ? position : 0;
    const page = Math.max(SEEK_STEP_SECONDS, duration / 10);
    const targets = {
      ArrowLeft: from - SEEK_STEP_SECONDS,
      ArrowDown: from - SEEK_STEP_SECONDS,
      ArrowRight: from + SEEK_STEP_SECONDS,
      ArrowUp: from + SEEK_STEP_SECONDS,
      PageDown: from - page,
      PageUp: from + page,
      Home: 0,
      End: duration,
    };
    return hasOwn(targets, key) ? Math.min(duration, Math.max(0, targets[key])) : null;
  }

  // A player of the page's own: play and pause, a seek slider and the elapsed and remaining time,
  // drawn in the page's look and speaking its language. The media element it is given does the
  // playing and stays hidden; knownDuration answers the length to show until the element has read
  // its own. Space toggles playing anywhere on the player, the other keys of seekTarget seek.
  function createPlayer(audio, knownDuration) {
    const toggle = element("button", "player-toggle");
    toggle.type = "button";
    const slider = element("div", "player-slider");
    slider.tabIndex = 0;
    slider.setAttribute("role", "slider");
    slider.setAttribute("aria-valuemin", "0");
    const track = element("span", "player-track");
    track.append(element("span", "player-fill"));
    slider.append(track, element("span", "player-thumb"));
    // The slider tells the same times to assistive technology in words.
    const elapsedTime = element("span", "player-time");
    const remainingTime = element("span", "player-time");
    for (const time of [elapsedTime, remainingTime]) time.setAttribute("aria-hidden", "true");
    const root = element("div", "media-player");
    root.append(toggle, elapsedTime, slider, remainingTime);

    const duration = () => (Number.isFinite(audio.duration) && audio.duration > 0 ? audio.duration : knownDuration());

    function render({ moved = false } = {}) {
      const playing = !audio.paused;
      setIcon(toggle, playing ? "pause" : "play");
      const action = t(playing ? "player.pause" : "player.play");
      toggle.title = action;
      toggle.setAttribute("aria-label", action);
      const length = duration();
      const clock = playerClock(audio.currentTime, length);
      const reached = length > 0 ? Math.min(1, Math.max(0, audio.currentTime / length)) : 0;
      slider.style.setProperty("--reached", String(reached));
      slider.setAttribute("aria-label", t("player.position"));
      slider.setAttribute("aria-valuemax", String(clock.total));
      // A screen reader speaks every change of a focused slider's value: while the sound plays
      // the value stands still, unless the user moves it, and catches up when playing stops.
      if (!playing || moved) {
        setAttributeIfChanged(slider, "aria-valuenow", String(clock.elapsed));
        setAttributeIfChanged(slider, "aria-valuetext",
          t("player.time", { elapsed: formatDuration(clock.elapsed), total: formatDuration(clock.total) }));
      }
      setText(elapsedTime, formatDuration(clock.elapsed));
      setText(remainingTime, `−${formatDuration(clock.remaining)}`);
    }

    function seek(seconds) {
      audio.currentTime = seconds;
      render({ moved: true });
    }

    function togglePlaying() {
      if (audio.paused) audio.play().catch(() => {});
      else audio.pause();
    }

    function seekToPointer(event) {
      const box = track.getBoundingClientRect();
      const length = duration();
      if (!(length > 0) || box.width === 0) return;
      seek(Math.min(1, Math.max(0, (event.clientX - box.left) / box.width)) * length);
    }

    toggle.addEventListener("click", togglePlaying);
    root.addEventListener("keydown", (event) => {
      if (event.key === " ") {
        // Kept from the button too, whose own activation would toggle a second time.
        event.preventDefault();
        togglePlaying();
        return;
      }
      const target = seekTarget(event.key, audio.currentTime, duration());
      if (target === null) return;
      event.preventDefault();
      seek(target);
    });
    slider.addEventListener("pointerdown", (event) => {
      if (event.button !== 0) return;
      slider.setPointerCapture(event.pointerId);
      seekToPointer(event);
    });
    slider.addEventListener("pointermove", (event) => {
      if (slider.hasPointerCapture(event.pointerId)) seekToPointer(event);
    });
    for (const name of ["play", "pause", "timeupdate", "durationchange", "seeking", "emptied", "ended"]) {
      audio.addEventListener(name, () => render());
    }
    render();
    return { element: root, audio, render: () => render() };
  }

  // The result's player is made when a result is first played, not with the page: a media
  // element costs the start a good part of its time and memory, and until a result is there the
  // player is hidden anyway. knownDuration: the result's length, known before either file loads.
  let resultPlayerInstance = null;

  function resultPlayer(knownDuration) {
    if (resultPlayerInstance === null) {
      const audio = document.createElement("audio");
      audio.id = "audio";
      audio.preload = "metadata";
      // The page's player is what a screen reader meets; the element alone would be read as a
      // progress bar of its loading.
      audio.setAttribute("aria-hidden", "true");
      resultPlayerInstance = createPlayer(audio, knownDuration);
      document.querySelector("#state-done .player").append(audio, resultPlayerInstance.element);
    }
    return resultPlayerInstance;
  }

  function renderResultPlayer() {
    if (resultPlayerInstance !== null) resultPlayerInstance.render();
  }

  // The metadata handler of the last A/B switch; dropped when the source changes
  // again before it fired, so an old position is never applied to a new file.
  let pendingMetadataHandler = null;

  function dropPendingMetadataHandler(audio) {
    if (pendingMetadataHandler !== null) {
      audio.removeEventListener("loadedmetadata", pendingMetadataHandler);
      pendingMetadataHandler = null;
    }
  }

  function stopResultAudio() {
    if (resultPlayerInstance === null) return;
    const { audio } = resultPlayerInstance;
    dropPendingMetadataHandler(audio);
    audio.pause();
    audio.removeAttribute("src");
    audio.load();
  }

  // Plays the file at url in the result's player at the position of the one before, playing if
  // that one played.
  function switchResultSource(url, knownDuration) {
    const { audio } = resultPlayer(knownDuration);
    const wasPlaying = !audio.paused;
    const position = Number.isFinite(audio.currentTime) ? audio.currentTime : 0;
    dropPendingMetadataHandler(audio);
    audio.src = url;
    pendingMetadataHandler = () => {
      pendingMetadataHandler = null;
      audio.currentTime = Number.isFinite(audio.duration) ? Math.min(position, audio.duration) : position;
      if (wasPlaying) audio.play().catch(() => {});
    };
    audio.addEventListener("loadedmetadata", pendingMetadataHandler, { once: true });
    audio.load();
  }

  function setResultVolume(volume) {
    if (resultPlayerInstance !== null) resultPlayerInstance.audio.volume = volume;
  }

  return { playerClock, seekTarget, createPlayer, renderResultPlayer, stopResultAudio, switchResultSource,
    setResultVolume };
})();

if (typeof module === "object") module.exports = Player;
