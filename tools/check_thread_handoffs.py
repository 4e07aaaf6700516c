#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Fails when a window, another toolkit object or a window reference can reach another thread.

Copying or dropping a wxWeakRef changes its window's list of trackers, which the GUI thread
changes too; a window pointer or any toolkit object used off the GUI thread races with the
toolkit itself. So a window travels with work as a WindowToken (utils/gui/window_token.h), which
only the GUI thread resolves. The check reads the code as the compiler does (libclang, with each
file's own flags from the build's compile_commands.json), so it sees types, not spellings:

1. A lambda that captures a wxWeakRef (by itself, or inside a standard container or smart
   pointer) is handed straight to the GUI thread: the argument of CallAfter or of a
   dispatcher's post or post_later, which run and drop it there. Kept anywhere else (a
   callback, a std::function, a service's hook), its copies go wherever the holder sends them.
2. What a thread start is given holds no toolkit type: no window or other wx object by value,
   pointer or reference, no wxWeakRef, no `this` of a toolkit class. The starts of our own say
   so where they are declared: a parameter or member marked VT_RUNS_ON_ITS_OWN_THREAD
   (base/thread_annotations.h), which libclang reads as an annotation, runs what it is given on
   a thread of its own. So are marked vt::spawn, vt::spawn_or_else and a KeptThread's run; the
   mpv core's observe_property, on_event and command_async and the log handler given to
   create_core (libmpv's event thread); and the queues of ours with a thread of their own (the
   database writer's submit, the speech library's availability dispatcher and its loop, the
   speech queue, the download workers, the sign-in's loopback server, the usage statistics'
   sender, the tools' update and download threads, the lyrics providers' lookups and manager,
   the channel subscriptions' sync, the playlists' service, the handlers of uncaught failures).
   The mark is read through an interface and its overrides, a call operator (a functor's or a
   lambda's), std::make_unique and std::make_shared of a marked constructor, std::invoke, and a
   variable that points to the function; a marked member is read wherever it is filled:
   assigned, stored into, given by a designated initialiser (`Options{.on_availability = ...}`)
   or written through a local reference or pointer to it. A mark counts where the callers see
   it: one on a later declaration alone (the definition in its source file) or on an override
   alone fails the check, saying where to put it, and so does a mark the text shows and the
   parse does not (an #if that is off leaves it out), as the calls of what it marks would be
   read unmarked. A marked method's overrides run their bodies on the thread, as the toolkit's
   wxThread::Entry and wxThreadHelper::Entry do; those of a class template as each use of the
   template in the file makes it (std::make_unique<Provider<wxPanel>>() gives a window for its
   parameter, a window class for its base). An override that hands a callable parameter to a
   thread fails the check until its interface marks it: the calls through the interface are
   read by the mark alone; so does a class of ours that keeps a callable it is handed in a
   member (or in a class it holds its state in) that it runs on a thread, or hands it to a
   method of its own that marks it, until the interface marks that parameter. The other starts
   are known by name: std::thread, std::jthread, std::async (std::launch::deferred too: the
   thread that first waits for it runs it, and the check does not follow the future there),
   anything called start_thread, and the C callbacks of libmpv (a callback handed to a function
   of its client API, or to a pointer to one, with its user data: libmpv's threads call it) and
   of curl (the value of a CURLOPT_...FUNCTION or CURLOPT_...DATA option: every transfer of the
   program runs on a worker). Each capture is read by its own type (a smart pointer, container
   or other template by its arguments; a WindowToken passes whatever window it names; a pointer
   made a void* as what it points to), through init-captures, `this`, default captures,
   std::bind, callables kept in a local first (its initialiser, its assignments and what is
   stored into it, by push_back, insert, emplace, swap or an element assigned, in the same
   function are read; a loop over it runs each), callables moved or copied into an
   init-capture, functions handed over by name or address, and work a function of ours
   returns. Templates of ours are read as each use makes them, with the types it gives; the
   starts in a class template's code as each use of the template in the file makes it.
   A function that hands a parameter of its own to a thread start is a start too, wherever it
   is called, through as many functions as hand it on; so is a member that holds work: one
   handed to a start, or called by code that runs on a thread (a work queue's jobs, reached
   through a local it is swapped into), makes whatever is stored in it work for that thread.
   Each file keeps what the others need of it (the functions and members whose values reach a
   thread, and how it calls the functions it does not define), and the join reads them
   together, with the files that call such a function (an operator by its class) but name no
   start themselves.
3. The code that runs on the thread (the started callable's own body, the local callables it
   calls, the callables it hands to the standard library, and the functions of the same file
   it calls) names no wxWeakRef and reaches nothing of the toolkit's GUI: no window (of any
   class, its static finders such as FindFocus and GetCapture included), no application object
   (wxTheApp, wxGetApp), no wxTopLevelWindows, clipboard, display, drawing object, wxYield or
   other call of the GUI thread, and no member of a toolkit type, through `this` or any other
   pointer. Values it makes for itself (wxString, wxFileName, wxDateTime, wxURI and their kind)
   are its own. The toolkit's calls that are safe from any thread are listed in one place,
   THREAD_SAFE_TOOLKIT_CALLS. A callable the work only carries back to the GUI thread (it
   copies it into what it posts, as a reply callback) is read for what it holds, not for what
   its body does; a lambda the work posts to the GUI thread may use windows in its body, but
   what it captures is made on the worker.

Known limits (what the check does not read):
- A class of ours that holds a window pointer (or a callable, as the entries of a queue of
  records do) is judged by its own type where it is handed over: only using the window on the
  worker fails.
- Work made by a function of another file (its return value) is judged by its type only.
- A callable the work hands to a function of ours is judged by what it holds and names, not by
  what its body reaches: that function may post it to the GUI thread.
- What the work reaches in functions of other files is not read; so a member that only code of
  another file runs on a thread (a queue whose loop is defined there) is not known to run there.
- Work kept in a global or a static variable (not a member) and run later is not followed.
- A marked constructor is read through std::make_unique, std::make_shared and
  std::allocate_shared only: a class built by another call that forwards (emplace,
  std::construct_at) is judged by that call's own declaration.
- A call through a pointer to a function is read as the function's where the pointer is a
  variable given the function where it is declared (a local also where its function assigns
  it), and std::invoke's call of a function named as its first argument; a pointer handed in as
  a parameter or kept in a member, a method's pointer called as (object.*pointer)(...), and a
  function or lambda kept in a std::function (or another callable of the standard library) and
  called through it are judged as the call of that pointer or callable alone. So a lambda that
  hands its parameter to a thread is a start for the calls that name it (later(work)), not for
  those through a std::function it is kept in.
- A marked member written through a reference or pointer that a function returns or is handed
  (not a local of the function that writes it) is not read as written.
- In a class template's code, what a use of the template in another file makes is read there;
  with no use in sight, the code is read as it is written, where a call through a template
  parameter is judged by nothing it names. A call whose function depends on the template's
  parameters (`queue_.submit(...)` with `queue_` of a parameter's type) is read as a start only
  in an instance a call of the file makes by name.
- A file is chosen for what it calls by the text: a marked declaration's name (a function's,
  called or not; a method's after `.`, `->` or `::`, with its class in sight; a constructor's
  class; a member's; for a call operator or a marked method, its class or one derived from it)
  in a file that includes its header (a mark the text does not show, spelled through another
  macro, fails the check). A call that spells none of these (through a pointer or an object
  whose class the file does not name) is read only in a file chosen for another reason; so is a
  header's inline call of what it marks.
- Threads of other libraries are not read: the C speech library's own (src/prism/native, C),
  whose callback is marked where the program hands it over (prism::Context::make_config),
  pthread_create, GLib's, GIO's.

Files are chosen by a reading of the text (any that names a thread start or what a declaration
marks, uses libmpv's client API, or includes a header that may do so), then each is parsed on
its own (the parts of the check, each beside its tests, stand in thread_handoffs/: the text and
the build, libclang's cursors, the toolkit's types, a file's reading, the starts and marks, the
judgement of work, the joins): the build compiles unity batches with GCC's precompiled header, which clang cannot
read, so the header's text stands in for it. Parse errors fail the check: a file the compiler
could not read is a file the check did not see. A shard keeps its facts even when it finds
problems; a join that lacks one shard's facts, or finds them older than the tree or the check,
could not be made (no finding, no pass).

Usage (exit status 0: sound, 1: problems found, 2: the check could not be made):
  check_thread_handoffs.py --build BUILD --src SRC                 the whole tree, joined
  check_thread_handoffs.py --build BUILD --src SRC --shard K/N     the K-th of N shards of the
      files, whose facts it keeps in BUILD/thread_handoffs/ (or --facts FOLDER)
  check_thread_handoffs.py --build BUILD --src SRC --merge N      joins the N shards' facts
  check_thread_handoffs.py --build BUILD --src SRC --merge N --part K/M
      the K-th of M parts of that join: reads its share of the files that call what the shards
      found a start (and what their reading brings in), and keeps its facts
  check_thread_handoffs.py --build BUILD --src SRC --merge N --joined M
      joins the N shards' and the M parts' facts: says what only all of them together show
  check_thread_handoffs.py --build BUILD --src SRC --list          the files it would parse
  check_thread_handoffs.py --build BUILD --src SRC --like SOURCE FILE...
      reads FILE... (fixtures outside the tree) with the flags SOURCE is compiled with
"""

import argparse
import pathlib
import sys
import time

# The parts (thread_handoffs/) read the code through libclang's Python binding.
try:
    import clang.cindex  # noqa: F401
except ImportError:
    sys.stderr.write(
        "check_thread_handoffs: this Python has no clang.cindex (Debian's python3-clang-14); "
        "run the check with /usr/bin/python3 after scripts/install-deps\n"
    )
    sys.exit(2)

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from thread_handoffs.joins import NotMade, Reading, joined_starts, pending_problems, shard_of  # noqa: E402
from thread_handoffs.sources import Commands  # noqa: E402


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", required=True)
    parser.add_argument("--src", required=True)
    parser.add_argument("--shard", help="K/N: read the K-th of N shards of the files, and keep its facts")
    parser.add_argument("--merge", type=int, metavar="N", help="join the facts of N shards")
    parser.add_argument("--part", help="K/M: with --merge, the K-th of M parts of the join, which keeps its facts")
    parser.add_argument(
        "--joined", type=int, metavar="M", help="with --merge: the whole join, of the M parts' facts too"
    )
    parser.add_argument("--facts", help="the folder of the shards' facts (BUILD/thread_handoffs)")
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--like", nargs="+", metavar=("SOURCE", "FILE"))
    options = parser.parse_args(argv)
    src = pathlib.Path(options.src).resolve()
    commands = Commands(options.build)
    facts_folder = pathlib.Path(options.facts or pathlib.Path(options.build) / "thread_handoffs")
    started = time.monotonic()
    if options.like:
        like, files = pathlib.Path(options.like[0]).resolve(), [pathlib.Path(f).resolve() for f in options.like[1:]]
        if commands.flags(like) is None:
            raise SystemExit(f"check_thread_handoffs: {like} is not in compile_commands.json")
        reading = Reading(src, [src] + sorted({f.parent for f in files}), lambda source: commands.flags(like))
        reading.read(files)
        # The files given are the whole program here: other callers in the tree are not looked for.
        reading.problems |= pending_problems(reading.facts, joined_starts(reading.facts))
        status = reading.report()
    elif options.merge:
        reading = Reading(src, [src], commands.flags)
        part, parts = (int(n) for n in (options.part or "1/1").split("/"))
        kept = facts_folder / f"join-{part}-of-{parts}.json"
        if options.part:
            # A part that does not finish leaves no facts, never the last run's.
            kept.unlink(missing_ok=True)
        reasons = []
        for shard in range(1, options.merge + 1):
            try:
                record = reading.load(facts_folder / f"shard-{shard}-of-{options.merge}.json", ("shard", shard,
                                      options.merge), f"shard {shard} of {options.merge}")
                if record["sources"] != [str(source) for source in shard_of(src, shard, options.merge)]:
                    raise NotMade(f"shard {shard} of {options.merge} read other files than the tree gives it now: "
                                  "run it again")
            except NotMade as reason:
                reasons.append(str(reason))
        first = reading.unread_callers(joined_starts(reading.facts)) if not reasons else None
        for part_of in range(1, (options.joined or 0) + 1):
            name = f"part {part_of} of {options.joined} of the join"
            try:
                record = reading.load(facts_folder / f"join-{part_of}-of-{options.joined}.json",
                                      ("join", part_of, options.joined), name)
                if first is not None and record.get("share") != [str(s) for s in first[part_of - 1 :: options.joined]]:
                    raise NotMade(f"{name} read other files than the shards' facts give it now: run it again")
            except NotMade as reason:
                reasons.append(str(reason))
        if reasons:
            raise SystemExit(
                "check_thread_handoffs: the join could not be made, it would rest on part of the facts:\n  "
                + "\n  ".join(reasons)
            )
        if options.part:
            share = reading.join_part(part, parts)
            reading.save(kept, ("join", part, parts), share=share)
        else:
            reading.join_all()
        status = reading.report()
    else:
        reading = Reading(src, [src], commands.flags)
        shard, shards = (int(n) for n in (options.shard or "1/1").split("/"))
        kept = facts_folder / f"shard-{shard}-of-{shards}.json"
        if options.shard and not options.list:
            # A shard that does not finish leaves no facts, never the last run's.
            kept.unlink(missing_ok=True)
        files = shard_of(src, shard, shards)
        if options.list:
            print("\n".join(str(f) for f in files))
            return 0
        reading.read(files)
        if options.shard:
            reading.save(kept, ("shard", shard, shards))
        else:
            reading.join_all()
        status = reading.report()
    print(f"{len(reading.sources)} files read in {time.monotonic() - started:.1f} s", file=sys.stderr)
    return status


if __name__ == "__main__":
    try:
        sys.exit(main())
    except SystemExit as stop:
        if isinstance(stop.code, str):
            # The check could not be made (no build, a file not built, a join on part of the
            # facts): no finding, no pass.
            sys.stderr.write(stop.code + "\n")
            sys.exit(2)
        raise
    except BaseException:
        # A fault of the check itself is no finding: say so, apart from exit status 1.
        import traceback

        traceback.print_exc()
        sys.exit(2)
