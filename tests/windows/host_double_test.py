#!/usr/bin/env python3
"""tonquel-audio.exe under Wine against the WebView2 double (webview_double/): plays one case's
page messages and checks what the host answered, as the double logged it.
   host_double_test.py CASE PROGRAM SONG"""
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

case, program, song_source = sys.argv[1], sys.argv[2], sys.argv[3]
work = tempfile.mkdtemp()
song = os.path.join(work, "Grüße song.mp3")
shutil.copy(song_source, song)
other = os.path.join(work, "not granted.mp3")
shutil.copy(song_source, other)
big = os.path.join(work, "long song.mp3")


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def invoke(number, command, **args):
    return {"message": {"id": number, "request": json.dumps({"kind": "invoke", "command": command, "args": args})}}


def request(number, kind, **fields):
    return {"message": {"id": number, "request": json.dumps({"kind": kind, **fields})}}


def answer_of(number):
    return f'"id":{number},'


def page_address(log, path):
    """The player's address of a file: the local-file filter's base and the page's encoding."""
    from urllib.parse import quote
    base = next(line["filter"][:-1] for line in log if "filter" in line and not line["filter"].startswith("tonquel://"))
    return base + "/".join(quote(part, safe="") for part in windows_path(path).split("/"))


SAVE_OPTIONS = {"defaultPath": windows_path(os.path.join(work, "song (tamed).mp3")),
                "filters": [{"name": "MP3", "extensions": ["mp3"]}]}


def save_script(options):
    """The page asks for the save dialog and, while the user types a name, for the version."""
    return [{"dialog": {"name": "my song", "button": "ok", "after_ms": 3000}},
            request(1, "saveDialog", options=options), request(2, "version"),
            {"wait": answer_of(2), "timeout_ms": 20000}, {"wait": answer_of(1), "timeout_ms": 20000}, {"close": True}]


GRANT = [invoke(1, "inspect_file", path=windows_path(song)), {"wait": answer_of(1)}]

# Each case: its steps (a function of the log so far, for addresses) and its checks.
CASES = {
    "page_loads": [{"log_focus": True}, {"close": True}],
    "commands": GRANT + [invoke(2, "process_file", path=windows_path(song), preset="strong"),
                         {"wait": '"process-progress"', "timeout_ms": 120000},
                         {"wait": answer_of(2), "timeout_ms": 240000}, {"close": True}],
    "drop": [{"message": {"drop": "enter"}, "dragged": True}, {"message": {"drop": "leave"}, "dragged": True},
             {"message": {"drop": "enter"}, "dragged": True},
             {"message": {"drop": "drop"}, "dragged": True, "files": [windows_path(song)]},
             {"wait": '"drag-drop"', "timeout_ms": 10000}, {"close": True}],
    "focus": [{"pause_ms": 300}, {"log_focus": True}, {"focus_host": True}, {"pause_ms": 100}, {"log_focus": True},
              {"close": True}],
    "save_dialog_does_not_block": save_script(SAVE_OPTIONS),
    # Without filters, whose pattern Wine's dialog would take the extension from.
    "save_dialog_extension": save_script({"defaultPath": SAVE_OPTIONS["defaultPath"]}),
    "renderer_failed": [{"process_failed": 1}, {"pause_ms": 1000}, {"close": True}],
    "browser_failed": [{"dialog": {"button": "ok"}}, {"process_failed": 0}],
    "startup_failed": [{"dialog": {"button": "ok"}}],
    "window_moved": [{"move": True}, {"pause_ms": 200}, {"log_position": True}, {"close": True}],
}
MEDIA = {"media_range": lambda log: GRANT + [{"request": page_address(log, song), "range": "bytes=1000-"}],
         "media_refused": lambda log: GRANT + [{"request": page_address(log, other), "range": "bytes=0-"}],
         "media_streamed": lambda log: [invoke(1, "inspect_file", path=windows_path(big)), {"wait": answer_of(1)},
                                        {"request": page_address(log, big)}]}


def fail(message, log=None):
    print(f"host_double_test {case}: {message}", file=sys.stderr)
    for line in log or []:
        print(json.dumps(line, ensure_ascii=False)[:400], file=sys.stderr)
    sys.exit(1)


def run(steps):
    """Runs the program with the steps and answers its exit status, the log and stderr. In the
    start-up failure's case the double's environment cannot be created."""
    script = os.path.join(work, "script.json")
    log_path = os.path.join(work, "log.jsonl")
    if os.path.exists(log_path):
        os.remove(log_path)
    with open(script, "w") as file:
        json.dump(steps, file)
    env = dict(os.environ, TONQUEL_WEBVIEW2_DOUBLE_SCRIPT=windows_path(script),
               TONQUEL_WEBVIEW2_DOUBLE_LOG=windows_path(log_path))
    if case == "startup_failed":
        env["TONQUEL_WEBVIEW2_DOUBLE_ENVIRONMENT_FAILS"] = "1"
    try:
        done = subprocess.run(["wine", program], env=env, capture_output=True, timeout=120, cwd=work)
        status, stderr = done.returncode, done.stderr.decode(errors="replace")
    except subprocess.TimeoutExpired:
        status, stderr = None, "timed out"
    log = []
    if os.path.exists(log_path):
        with open(log_path, encoding="utf-8") as file:
            log = [json.loads(line) for line in file if line.strip()]
    return status, log, stderr


def posted(log):
    return [line["posted"] for line in log if "posted" in line]


def answer(log, number):
    for message in posted(log):
        if isinstance(message, dict) and message.get("id") == number:
            return message
    fail(f"no answer to request {number}", log)


def events(log, name):
    return [message["payload"] for message in posted(log) if isinstance(message, dict) and message.get("event") == name]


def index_of(log, predicate):
    return next((at for at, line in enumerate(log) if predicate(line)), None)


def media_line(log):
    line = next((line for line in log if "media" in line), None)
    if line is None:
        fail("no media request was played", log)
    return line


def main():
    subprocess.run(["wineserver", "-w"])
    display = f":{200 + random.randrange(100)}"
    xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.environ["DISPLAY"] = display
    time.sleep(1)
    try:
        if case == "media_streamed":
            with open(big, "wb") as file:
                file.write(open(song_source, "rb").read())
                file.truncate(64 << 20)
        steps = CASES.get(case)
        if steps is None:
            _, first_log, _ = run([{"close": True}])
            steps = MEDIA[case](first_log) + [{"close": True}]
        status, log, stderr = run(steps)
    finally:
        xvfb.kill()
    check(status, log, stderr)
    shutil.rmtree(work, ignore_errors=True)


def check(status, log, stderr):
    if case in ("browser_failed", "startup_failed"):
        dialog = next((line["dialog"] for line in log if "dialog" in line), None)
        if status != 101:
            fail(f"exit status {status}, not 101: {stderr}", log)
        if dialog is None or dialog["owner"] != "Tonquel Audio":
            fail(f"the failure box is not owned by the window: {dialog}", log)
        if "konnte" in dialog["text"] and "the " in dialog["text"]:
            fail(f"the failure box mixes two languages: {dialog['text']}", log)
        return
    if status != 0:
        fail(f"exit status {status}: {stderr}", log)
    if any("timeout" in line for line in log):
        fail("a wait timed out", log)
    if case == "page_loads":
        schemes = next(line["environment"]["schemes"] for line in log if "environment" in line)
        if not any(scheme["name"] == "tonquel" and scheme["secure"] for scheme in schemes):
            fail("the page's scheme is not registered as secure", log)
        parts = [line for line in log if "page_part" in line]
        if len(parts) < 5 or not all(part["status"] == 200 for part in parts):
            fail("the page and its parts were not all served", log)
        if not any(line.get("success") for line in log if "loaded" in line):
            fail("the page did not load", log)
        document = next(line for line in log if "document" in line)
        if document["scripts_injected"] < 1:
            fail("the first document was made before the page interface script was registered", log)
    elif case == "commands":
        if "answer" not in answer(log, 1) or "answer" not in answer(log, 2):
            fail("inspect_file or process_file did not answer", log)
        if not events(log, "process-progress"):
            fail("no process-progress arrived", log)
    elif case == "drop":
        if any("drop_refused" in line for line in log):
            fail("the view refused the dragged files", log)
        if len(events(log, "drag-enter")) != 2 or len(events(log, "drag-leave")) != 1:
            fail("drag-enter and drag-leave did not reach the page", log)
        dropped = events(log, "drag-drop")
        if len(dropped) != 1 or dropped[0]["paths"] != [windows_path(song)]:
            fail(f"the dropped file did not reach the page: {dropped}", log)
    elif case == "focus":
        places = [line["focus"] for line in log if "focus" in line]
        if places != ["view", "view"]:
            fail(f"focus after start and after activation: {places}, not in the view", log)
    elif case == "media_range":
        media = media_line(log)
        size = os.path.getsize(song)
        expected = open(song, "rb").read()[1000:1016].hex()
        if media["status"] != 206 or media["starts_at"] != 1000 or media["first_bytes"] != expected:
            fail("the seek was not answered from byte 1000", log)
        if media["headers"].get("Content-Length") != str(size - 1000) or media["body_length"] != size - 1000:
            fail("no right Content-Length", log)
    elif case == "media_refused":
        media = media_line(log)
        if media["status"] != 403 or media["body_length"] != 0:
            fail("a file outside the scope was served", log)
    elif case == "media_streamed":
        media = media_line(log)
        if media["status"] != 200 or media["body_length"] != 64 << 20:
            fail("the long song was not served whole", log)
        if media["memory_growth"] > 16 << 20:
            fail(f"serving 64 MiB raised the peak commit by {media['memory_growth'] >> 20} MiB", log)
    elif case == "save_dialog_does_not_block":
        version = index_of(log, lambda line: line.get("posted", {}).get("id") == 2 if isinstance(line.get("posted"), dict) else False)
        closed = index_of(log, lambda line: "dialog_answered" in line)
        if version is None or closed is None or version > closed:
            fail("the next message was answered only after the save dialog closed", log)
    elif case == "save_dialog_extension":
        chosen = json.loads(answer(log, 1)["answer"])
        if not isinstance(chosen, str) or not chosen.endswith("my song.mp3"):
            fail(f"the typed name was saved as {chosen!r}", log)
    elif case == "renderer_failed":
        if not any("reload" in line for line in log) or sum(1 for line in log if "loaded" in line) < 2:
            fail("the view was not reloaded after its renderer ended", log)
    elif case == "window_moved":
        notices = next(line["position_notices"] for line in log if "position_notices" in line)
        if notices < 1:
            fail("the view was not told that the window moved", log)


main()
