#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The compile launcher passes every compile through, reads each precompiled header back once
built, and compiles a header that cannot be read again past ccache's entry."""

import os
import pathlib
import subprocess
import sys
import tempfile
import unittest

LAUNCHER = pathlib.Path(__file__).resolve().parents[2] / "tools" / "compile"

# A stand-in for ccache and the compiler. A header compile (-x c++-header) writes "bad" into its
# output for the first BAD_HEADERS header compiles, "good" after; a compile that includes a
# header whose .gch says "bad" fails as GCC does. Each run appends what it was to the record.
FAKE = r"""#!/usr/bin/env python3
import os, pathlib, sys
args = sys.argv[1:]
value = lambda flag: args[args.index(flag) + 1] if flag in args else None
record = pathlib.Path(os.environ["RECORD"])
lines = record.read_text().splitlines()
kind = "header" if value("-x") == "c++-header" else ("check" if value("-x") == "c++" else "unit")
flags = [f for f in ("-MD", "-MF") if f in args]
state = "recache" if os.environ.get("CCACHE_RECACHE") else (
    "past-cache" if os.environ.get("CCACHE_DISABLE") else "cached")
record.write_text("\n".join(lines + [" ".join([kind, state] + flags)]) + "\n")
print("out of " + kind)
if os.environ.get("FAIL_COMPILE"):
    print("unit.cpp:3:1: error: expected ';'", file=sys.stderr)
    sys.exit(4)
if value("-MF"):
    pathlib.Path(value("-MF")).write_text("deps")
if kind == "header":
    made = sum(1 for line in lines if line.startswith("header"))
    pathlib.Path(value("-o")).write_text(
        "bad" if made < int(os.environ["BAD_HEADERS"]) else "good")
    sys.exit(0)
included = pathlib.Path(value("-include") + ".gch") if value("-include") else None
if included and included.exists() and included.read_text() == "bad":
    print("<command-line>: sorry, unimplemented: PCH allocation failure", file=sys.stderr)
    sys.exit(1)
sys.exit(0)
"""


def launch(header, bad_headers=0, fail_compile=False):
    with tempfile.TemporaryDirectory() as tmp:
        tmp = pathlib.Path(tmp)
        fake = tmp / "cc"
        fake.write_text(FAKE)
        fake.chmod(0o755)
        record = tmp / "record"
        record.touch()
        pch = tmp / "cmake_pch.hxx"
        env = dict(os.environ, RECORD=str(record), BAD_HEADERS=str(bad_headers))
        for name in ("CCACHE_DISABLE", "CCACHE_RECACHE", "FAIL_COMPILE"):
            env.pop(name, None)
        if fail_compile:
            env["FAIL_COMPILE"] = "1"
        if header:
            command = ["-x", "c++-header", "-include", str(pch), "-MD", "-MT", "x", "-MF",
                       str(tmp / "pch.d"), "-o", str(pch) + ".gch", "-c", str(pch) + ".cxx"]
        else:
            command = ["-include", str(pch), "-MD", "-MT", "x", "-MF", str(tmp / "unit.d"),
                       "-o", str(tmp / "unit.o"), "-c", "unit.cpp"]
        done = subprocess.run([str(LAUNCHER), str(fake)] + command, env=env,
                              capture_output=True, text=True)
        gch = pathlib.Path(str(pch) + ".gch")
        return done, record.read_text().splitlines(), gch.read_text() if gch.exists() else None


class CompileLauncherTest(unittest.TestCase):
    def test_each_outcome(self):
        header_run = "header cached -MD -MF"
        cases = [
            # (a header, damaged headers, a compile error, exit code, the runs, the .gch, stderr has)
            (False, 0, False, 0, ["unit cached -MD -MF"], None, ""),
            (False, 0, True, 4, ["unit cached -MD -MF"], None, "error: expected ';'"),
            (True, 0, False, 0, [header_run, "check past-cache"], "good", ""),
            (True, 1, False, 0,
             [header_run, "check past-cache", "header recache -MD -MF", "check past-cache"],
             "good", "could not be read back; compiling it again"),
            (True, 5, False, 1,
             [header_run, "check past-cache", "header recache -MD -MF", "check past-cache"],
             "bad", "still cannot be read"),
            (True, 0, True, 4, [header_run], None, "error: expected ';'"),
        ]
        for header, bad, fail, code, runs, gch, said in cases:
            with self.subTest(header=header, bad_headers=bad, compile_error=fail):
                done, record, written = launch(header, bad, fail)
                self.assertEqual(done.returncode, code, done.stderr)
                self.assertEqual(record, runs)
                self.assertEqual(written, gch)
                self.assertIn(said, done.stderr)
                # What the compiler printed comes through; the read-back check prints nothing.
                self.assertEqual(done.stdout.count("out of check"), 0)
                self.assertEqual(done.stdout.count("out of header") + done.stdout.count("out of unit"),
                                 sum(1 for r in runs if not r.startswith("check")))


if __name__ == "__main__":
    sys.exit(unittest.main())
