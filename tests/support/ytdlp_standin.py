#!/usr/bin/python3
# A stand-in for yt-dlp's downloads: it reads the arguments the program gives (the output
# template, the format, the browser session, the address after "--"), prints the lines the real
# yt-dlp prints and writes the files it writes, without any network. What it does is chosen by
# the address's query: mode=ok (default), slow, merge, audio, age, forbidden, fail, hang,
# ignore_term; title=<title>. Every call is appended to $VT_STANDIN_LOG as one JSON line
# (arguments, working folder, process id). $VT_STANDIN_STATE is a folder for counts between
# calls (the 403 mode fails once per address).
import json
import os
import signal
import sys
import time
import urllib.parse


def log_call(args):
    path = os.environ.get("VT_STANDIN_LOG")
    if path:
        with open(path, "a", encoding="utf-8") as out:
            out.write(json.dumps({"args": args, "cwd": os.getcwd(), "pid": os.getpid()}) + "\n")


def option(args, name):
    if name in args:
        index = args.index(name)
        if index + 1 < len(args):
            return args[index + 1]
    return None


def fill(template, title, ext):
    text = template.replace("%(title)s", title).replace("%(ext)s", ext)
    text = text.replace("%(playlist_title)s", "Stand-in playlist")
    return text.replace("%%", "%")


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def download(path, chunks, pause):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    say("[download] Destination: " + path)
    part = path + ".part"
    with open(part, "wb") as out:
        for index in range(1, chunks + 1):
            out.write(b"x" * 1024)
            out.flush()
            percent = 100.0 * index / chunks
            say("[download] %5.1f%% of    1.00MiB at    2.00MiB/s ETA 00:%02d" % (percent, chunks - index))
            time.sleep(pause)
    os.replace(part, path)
    say("[download] 100% of    1.00MiB in 00:00:01 at 2.00MiB/s")


def main():
    args = sys.argv[1:]
    log_call(args)
    if "--" not in args:
        say("yt-dlp: error: no address after --")
        return 2
    url = args[args.index("--") + 1]
    query = urllib.parse.parse_qs(urllib.parse.urlparse(url).query)
    mode = query.get("mode", ["ok"])[0]
    title = query.get("title", ["Stand-in clip"])[0]
    video_id = query.get("v", ["standin01"])[0]
    template = option(args, "-o") or "%(title)s.%(ext)s"
    audio = "-x" in args
    cookies = option(args, "--cookies-from-browser")

    say("[youtube] %s: Downloading webpage" % video_id)
    if mode == "fail":
        say("ERROR: [youtube] %s: Video unavailable" % video_id)
        return 1
    if mode in ("age", "age_forbidden") and not cookies:
        say("ERROR: [youtube] %s: Sign in to confirm your age. This video may be inappropriate for some users."
            % video_id)
        return 1
    if mode in ("forbidden", "age_forbidden"):
        state = os.path.join(os.environ.get("VT_STANDIN_STATE", "."), "forbidden-" + video_id)
        runs = int(open(state).read()) if os.path.exists(state) else 0
        with open(state, "w") as out:
            out.write(str(runs + 1))
        if runs == 0:
            say("[download] Destination: " + fill(template, title, "mp4"))
            say("ERROR: unable to download video data: HTTP Error 403: Forbidden")
            return 1
    if mode == "ignore_term":
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
    if mode in ("hang", "ignore_term"):
        download_path = fill(template, title, "mp4")
        os.makedirs(os.path.dirname(download_path), exist_ok=True)
        say("[download] Destination: " + download_path)
        with open(download_path + ".part", "wb") as out:
            out.write(b"x" * 1024)
        say("[download]   0.1% of    1.00MiB at    2.00MiB/s ETA 00:30")
        while True:
            time.sleep(0.05)

    pause = 0.2 if mode == "slow" else 0.0
    chunks = 50 if mode == "slow" else 4
    if audio:
        source = fill(template, title, "webm")
        download(source, chunks, pause)
        target = fill(template, title, option(args, "--audio-format") or "mp3")
        say("[ExtractAudio] Destination: " + target)
        os.replace(source, target)
        say("Deleting original file %s (pass -k to keep)" % source)
    elif mode == "merge":
        video = fill(template, title, "f137.mp4")
        sound = fill(template, title, "f140.m4a")
        download(video, chunks, pause)
        download(sound, chunks, pause)
        target = fill(template, title, "mp4")
        say('[Merger] Merging formats into "%s"' % target)
        with open(target, "wb") as out:
            out.write(open(video, "rb").read() + open(sound, "rb").read())
        os.remove(video)
        os.remove(sound)
    else:
        download(fill(template, title, "mp4"), chunks, pause)
    if "--embed-metadata" in args:
        say('[Metadata] Adding metadata to "%s"' % fill(template, title, "m4a" if audio else "mp4"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
