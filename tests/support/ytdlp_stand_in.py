#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# A stand-in for yt-dlp in the test tool folder. It answers by the video or playlist id of the
# address after "--" with the JSON shapes and error texts yt-dlp prints for YouTube (recorded
# from real runs and trimmed), and appends what it was run with to $VT_YTDLP_STAND_IN_LOG as
# one JSON line: {"argv": [...], "cwd": "...", "pid": N}.
#
# Ids: vidNormal01 (a video), PLstandIn (a playlist of 60 entries, cut by --playlist-end),
# liveStream1 (a live stream), nullFields1 (nulls where yt-dlp lacks values), ageRestrict (an
# age-restricted video: played only with --cookies-from-browser naming a profile folder that
# holds a cookie store), privateVid1, removedVid1, regionBlock, signInReqd1 (refusals),
# notJson0001 (output that is no JSON), bigOutput01 (more output than any video has),
# hangingVid1 (never answers). $VT_YTDLP_MEDIA_URL is the media address a video resolves to.
#
# A run with an output template (-o), or an address whose query names a mode, is a download: the
# stand-in reads the output template, the format, the browser session and the output options
# (--print, --progress, --progress-template), prints the lines the real yt-dlp prints for them
# and writes the files it writes. Modes: ok (the default), slow, merge, age, forbidden,
# age_forbidden, age_hang (refused without a session, then hangs), merge_hang (the video stream
# done, the audio stream hangs), fail, format (no format of
# the one asked for), quiet_fail (names a file, then fails without an ERROR line), killed (ends
# by SIGKILL without a word), hang, ignore_term, playlist
# ($VT_YTDLP_STAND_IN_MODE names the mode of an address without one); title=<title> names the file. The forbidden modes fail once per id (the
# count is kept beside the log). A playlist has entries=<n> videos that finish and, unless
# last=ok, one more that stops half way; playlist_title=<title> is its title as yt-dlp has it,
# entry_title=<title> gives every entry that one title. Mode line prints line=<text> as it is
# before an ok download. "<DC80>" in a title is the lone surrogate U+DC80, which Python writes
# to disk as the byte 0x80.
import json
import os
import signal
import sys
import time
from urllib.parse import parse_qs, urlparse

argv = sys.argv[1:]
# A lone surrogate of a title leaves as the byte it stands for, as a file name does.
sys.stdout.reconfigure(errors="surrogateescape")
log = os.environ.get("VT_YTDLP_STAND_IN_LOG")
if log:
    with open(log, "a", encoding="utf-8") as out:
        out.write(json.dumps({"argv": argv, "cwd": os.getcwd(), "pid": os.getpid()}) + "\n")

if argv == ["--version"]:
    print("2025.01.01")
    sys.exit(0)
if "--" not in argv or argv.index("--") != len(argv) - 2:
    sys.stderr.write("yt-dlp: error: the address must follow \"--\"\n")
    sys.exit(2)
address = argv[-1]
options = argv[:-2]


def option(args, name):
    if name in args:
        index = args.index(name)
        if index + 1 < len(args):
            return args[index + 1]
    return None


def sanitized(field):
    """A field as yt-dlp puts it into a file name: no separator, no control character ("..", a
    name of its own, passes)."""
    return "".join("\u29f8" if c == "/" else " " if ord(c) < 32 else c for c in field)


def fill(template, title, ext, playlist_title="Stand-in playlist", vid="standin01"):
    text = template.replace("%(title)s", sanitized(title)).replace("%(ext)s", ext).replace("%(id)s", sanitized(vid))
    text = text.replace("%(playlist_title)s", sanitized(playlist_title))
    return text.replace("%%", "%")


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


class Output:
    """What a download prints, as yt-dlp prints it for the options given: any --print makes the
    run quiet (only errors, the printed templates and, with --progress, the progress remain);
    a "download:" progress template replaces the progress line; --print WHEN:TEMPLATE prints at
    the stages before_dl and after_move, and --print-to-file WHEN:TEMPLATE FILE appends the line
    to FILE (relative to the working folder) instead, as yt-dlp does, JSON as ASCII. Of the
    template fields only those the engine asks for are filled: %(progress)j, %(filepath)j,
    %(filename,_filename)j and %(id)j."""

    def __init__(self, args):
        self.prints = []
        self.files = []
        self.progress_template = None
        for index, arg in enumerate(args[:-1]):
            value = args[index + 1]
            if arg == "--print" and ":" in value:
                self.prints.append(tuple(value.split(":", 1)))
            elif arg == "--print-to-file" and ":" in value and index + 2 < len(args):
                self.files.append(tuple(value.split(":", 1)) + (args[index + 2],))
            elif arg == "--progress-template" and value.startswith("download:"):
                self.progress_template = value[len("download:"):]
        self.quiet = bool(self.prints) or "-q" in args
        self.show_progress = not self.quiet or "--progress" in args

    def display(self, line):
        if not self.quiet:
            say(line)

    def progress(self, status, path, done, total, index=0, chunks=1):
        if not self.show_progress:
            return
        percent = 100.0 * done / total
        if self.progress_template is None:
            if status == "finished":
                say("[download] 100%% of %10s in 00:00:01 at 2.00MiB/s" % "1.00MiB")
            else:
                say("[download] %5.1f%% of    1.00MiB at    2.00MiB/s ETA 00:%02d" % (percent, chunks - index))
            return
        record = {"status": status, "downloaded_bytes": done, "total_bytes": total}
        if status == "downloading":
            record["tmpfilename"] = path + ".part"
        record.update({"filename": path, "eta": chunks - index, "speed": 2097152.0, "elapsed": 0.5,
                       "ctx_id": None, "_eta_str": "00:%02d" % (chunks - index), "_speed_str": "   2.00MiB/s",
                       "_percent_str": "%5.1f%%" % percent, "_total_bytes_str": "   1.00MiB",
                       "_total_bytes_estimate_str": "       N/A", "_downloaded_bytes_str": "  %5.2fKiB" % (done / 1024),
                       "_elapsed_str": "00:00:00",
                       "_default_template": "%5.1f%% of    1.00MiB at    2.00MiB/s ETA 00:%02d" % (percent, chunks - index)})
        say(self.progress_template.replace("%(progress)j", json.dumps(record)))

    def stage(self, when, path, vid="standin01"):
        def filled(template):
            text = template.replace("%(filepath)j", json.dumps(path)).replace("%(id)j", json.dumps(vid))
            return text.replace("%(filename,_filename)j", json.dumps(path))
        for stage, template in self.prints:
            if stage == when:
                say(filled(template))
        for stage, template, name in self.files:
            if stage == when:
                with open(name, "a", encoding="utf-8") as lines:
                    lines.write(filled(template) + "\n")


def download(out, path, chunks, pause, hang=False):
    """One file of a video, through its ".part"; `hang` stops after the first piece, as a
    fragment download that waits (its state file and a fragment beside the part), for ever."""
    if os.path.dirname(path):
        os.makedirs(os.path.dirname(path), exist_ok=True)
    out.display("[download] Destination: " + path)
    part = path + ".part"
    with open(part, "wb") as stream:
        for index in range(1, chunks + 1):
            stream.write(b"x" * 1024)
            stream.flush()
            out.progress("downloading", path, index * 1024, chunks * 1024, index, chunks)
            if hang:
                with open(path + ".ytdl", "w") as state:
                    state.write("{}")
                with open(part + "-Frag2", "wb") as fragment:
                    fragment.write(b"x")
                while True:
                    time.sleep(0.05)
            time.sleep(pause)
    os.replace(part, path)
    out.progress("finished", path, chunks * 1024, chunks * 1024)


def entry(out, args, template, title, chunks, pause, merge=False, hang=False, playlist_title="Stand-in playlist",
          vid="standin01"):
    """One video of the run: the stages and files yt-dlp has for it."""
    def name(ext):
        return fill(template, title, ext, playlist_title, vid)

    audio = "-x" in args
    out.stage("before_dl", name("webm" if audio else "mp4"), vid)
    if audio:
        source = name("webm")
        download(out, source, chunks, pause, hang)
        target = name(option(args, "--audio-format") or "mp3")
        out.display("[ExtractAudio] Destination: " + target)
        os.replace(source, target)
        out.display("Deleting original file %s (pass -k to keep)" % source)
    elif merge:
        video = name("f137.mp4")
        sound = name("f140.m4a")
        download(out, video, chunks, pause)
        download(out, sound, chunks, pause, hang)
        target = name("mp4")
        out.display('[Merger] Merging formats into "%s"' % target)
        with open(target, "wb") as merged:
            merged.write(open(video, "rb").read() + open(sound, "rb").read())
        os.remove(video)
        os.remove(sound)
    else:
        target = name("mp4")
        download(out, target, chunks, pause, hang)
    if "--embed-metadata" in args:
        out.display('[Metadata] Adding metadata to "%s"' % target)
    out.stage("after_move", os.path.abspath(target), vid)


def playlist(out, args, query, template):
    """A playlist of `entries` videos that finish ("Entry 1", "Entry 2" ...), then, unless
    last=ok, one more that stops in the middle of its download and waits. Its title
    (playlist_title=) is what yt-dlp fills %(playlist_title)s with, and is echoed in a line of
    its own whether the run is quiet or not: a hostile title is printed as it is."""
    playlist_title = query.get("playlist_title", ["Stand-in playlist"])[0]
    finished = int(query.get("entries", ["2"])[0])
    last = query.get("last", ["hang"])[0]
    total = finished + (0 if last == "ok" else 1)
    say("[download] Downloading playlist: " + playlist_title)
    for index in range(1, total + 1):
        out.display("[download] Downloading item %d of %d" % (index, total))
        titles = query.get("entry_title")
        entry(out, args, template, titles[0] if titles else "Entry %d" % index, 4, 0.0, hang=index > finished,
              playlist_title=playlist_title, vid="plEntry%04d" % index)
    out.display("[download] Finished downloading playlist: " + playlist_title)
    return 0


def download_main(args, query):
    mode = query.get("mode", [os.environ.get("VT_YTDLP_STAND_IN_MODE", "ok")])[0]
    # "<DC80>" in a title stands for the lone surrogate a page's "&#xDC80;" gives.
    title = query.get("title", ["Stand-in clip"])[0].replace("<DC80>", "\udc80")
    video_id = query.get("v", ["standin01"])[0]
    template = option(args, "-o") or "%(title)s.%(ext)s"
    cookies = option(args, "--cookies-from-browser")
    out = Output(args)

    out.display("[youtube] %s: Downloading webpage" % video_id)
    if mode == "playlist":
        return playlist(out, args, query, template)
    if mode == "fail":
        say("ERROR: [youtube] %s: Video unavailable" % video_id)
        return 1
    if mode == "format":
        say("ERROR: [youtube] %s: Requested format is not available. Use --list-formats for a list of available "
            "formats" % video_id)
        return 1
    if mode == "quiet_fail":
        out.display("[download] Destination: " + fill(template, title, "webm", vid=video_id))
        return 1
    if mode == "killed":
        os.kill(os.getpid(), signal.SIGKILL)
    if mode in ("age", "age_forbidden", "age_hang") and not cookies:
        say("ERROR: [youtube] %s: Sign in to confirm your age. This video may be inappropriate for some users."
            % video_id)
        return 1
    if mode in ("forbidden", "age_forbidden"):
        state = os.path.join(os.path.dirname(log or os.path.abspath("runs")), "forbidden-" + video_id)
        runs = int(open(state).read()) if os.path.exists(state) else 0
        with open(state, "w") as out_state:
            out_state.write(str(runs + 1))
        if runs == 0:
            out.display("[download] Destination: " + fill(template, title, "mp4", vid=video_id))
            say("ERROR: unable to download video data: HTTP Error 403: Forbidden")
            return 1
    if mode == "ignore_term":
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
    hang = mode in ("hang", "ignore_term", "age_hang", "merge_hang")
    pause = 0.2 if mode == "slow" else 0.0
    chunks = 50 if mode == "slow" else 4
    if mode == "line":
        # A line of the stand-in's own in the middle of its output, as a server's words printed
        # by yt-dlp would stand there (a CR in them included).
        say(query.get("line", [""])[0])
    entry(out, args, template, title, chunks, pause, merge=mode in ("merge", "merge_hang"), hang=hang, vid=video_id)
    return 0


def fail(message):
    sys.stderr.write("ERROR: " + message + "\n")
    sys.exit(1)


parsed = urlparse(address)
query = parse_qs(parsed.query)
if "mode" in query or "-o" in options:
    sys.exit(download_main(argv, query))
if parsed.hostname == "youtu.be":
    video_id = parsed.path.lstrip("/")
else:
    video_id = query.get("v", [""])[0]
playlist_id = query.get("list", [""])[0]
media_url = os.environ.get("VT_YTDLP_MEDIA_URL", "")


def video(vid, title, **extra):
    record = {
        "id": vid,
        "title": title,
        "formats": [
            {"format_id": "140", "ext": "m4a", "acodec": "mp4a.40.2", "vcodec": "none", "url": media_url},
            {"format_id": "18", "ext": "mp4", "height": 360, "acodec": "mp4a.40.2", "vcodec": "avc1.42001E",
             "url": media_url},
        ],
        "thumbnail": "https://i.ytimg.com/vi/" + vid + "/maxresdefault.jpg",
        "description": "A clip made for the tests.\nSee https://www.example.com/clip &amp; more.",
        "channel_id": "UCstandInChannel0000001",
        "channel_url": "https://www.youtube.com/channel/UCstandInChannel0000001",
        "duration": 212,
        "view_count": 1543210,
        "age_limit": 0,
        "webpage_url": "https://www.youtube.com/watch?v=" + vid,
        "categories": ["Music"],
        "live_status": "not_live",
        "channel": "Stand-in Channel",
        "uploader": "Stand-in Channel",
        "uploader_id": "@standinchannel",
        "upload_date": "20240115",
        "extractor": "youtube",
        "extractor_key": "Youtube",
        "fulltitle": title,
        "duration_string": "3:32",
        "is_live": False,
        "was_live": False,
        "format_id": "18",
        "url": media_url,
        "ext": "mp4",
        "protocol": "https",
        "http_headers": {"User-Agent": "Mozilla/5.0 (stand-in)", "Accept-Language": "en-us,en;q=0.5"},
        "_type": "video",
    }
    record.update(extra)
    return record


def playlist_entry(index, total):
    vid = "plEntry%04d" % index
    return {
        "_type": "url", "ie_key": "Youtube", "id": vid, "url": "https://www.youtube.com/watch?v=" + vid,
        "title": "Entry %d" % index, "description": None, "duration": 60 + index,
        "channel_id": "UCstandInChannel0000001", "channel": "Stand-in Channel", "view_count": 1000 * index,
        "live_status": None, "playlist_count": total, "playlist": "Stand-in Playlist",
        "playlist_id": playlist_id, "playlist_title": "Stand-in Playlist", "playlist_uploader": "Stand-in Channel",
        "n_entries": total, "playlist_index": index, "extractor": "youtube:tab", "extractor_key": "YoutubeTab",
    }


if playlist_id and (video_id == "" or "--no-playlist" not in options):
    if playlist_id != "PLstandIn":
        fail("[youtube:tab] %s: The playlist does not exist." % playlist_id)
    total = 60
    end = option(options, "--playlist-end")
    count = min(total, int(end)) if end else total
    if "--flat-playlist" not in options:
        fail("[youtube:tab] the stand-in lists playlists flat only")
    for index in range(1, count + 1):
        print(json.dumps(playlist_entry(index, total)))
    sys.exit(0)

if video_id == "vidNormal01":
    print(json.dumps(video(video_id, "Stand-in &amp; Video")))
elif video_id == "liveStream1":
    print(json.dumps(video(video_id, "Stand-in Live 2024-01-15 10:00", duration=None, view_count=None,
                           concurrent_view_count=812, is_live=True, live_status="is_live",
                           release_timestamp=1705312800, duration_string=None)))
elif video_id == "nullFields1":
    print(json.dumps(video(video_id, None, channel=None, uploader=None, duration=None, view_count=None,
                           description=None)))
elif video_id == "ageRestrict":
    browser = option(options, "--cookies-from-browser")
    if browser is None:
        fail("[youtube] ageRestrict: Sign in to confirm your age. This video may be inappropriate for some "
             "users. Use --cookies-from-browser or --cookies for the authentication.")
    name, _, profile = browser.partition(":")
    if profile and not (os.path.isfile(os.path.join(profile, "Network", "Cookies"))
                        or os.path.isfile(os.path.join(profile, "Cookies"))
                        or os.path.isfile(os.path.join(profile, "cookies.sqlite"))):
        fail("could not find %s cookies database in \"%s\"" % (name, profile))
    print(json.dumps(video(video_id, "Age-restricted Stand-in", age_limit=18)))
elif video_id == "privateVid1":
    fail("[youtube] privateVid1: Private video. Sign in if you've been granted access to this video")
elif video_id == "removedVid1":
    fail("[youtube] removedVid1: Video unavailable. This video has been removed by the uploader")
elif video_id == "regionBlock":
    fail("[youtube] regionBlock: Video unavailable. The uploader has not made this video available in your "
         "country\nThis video is available in Japan.")
elif video_id == "signInReqd1":
    fail("[youtube] signInReqd1: Sign in to confirm you\u2019re not a bot. Use --cookies-from-browser or "
         "--cookies for the authentication.")
elif video_id == "notJson0001":
    print("[youtube] notJson0001: Downloading webpage")
elif video_id == "bigOutput01":
    sys.stdout.write(json.dumps(video(video_id, "x" * (17 * 1024 * 1024))) + "\n")
elif video_id == "hangingVid1":
    time.sleep(600)
else:
    fail("[youtube] %s: Video unavailable" % video_id)
