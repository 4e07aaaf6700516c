#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The run's last lines on the tests that skipped for a right or a condition the run lacks.

  right_skips.py RECORD CTEST_LOG [--strict]

RECORD holds a line "<test>: <what was missing>" for each such skip (VT_RIGHT_SKIPS): <test> is
a GoogleTest case ("Suite.Name"), or "<ctest test> / <sub-test>" for a sub-test of a test ctest
runs whole (a Python test's method). CTEST_LOG is ctest's output (--output-log), whose list of
the tests that did not run names those ctest counts as skipped.

The two counts differ, and the lines say why: ctest counts a case once for each program that
runs it (its copies under a prefix such as "threads." and "sanitized."), a test whose sub-test
skipped as passed, and a test that skipped for another reason as skipped too. With --strict (a
run meant to have every right, VT_NO_RIGHT_SKIPS=1), any skip recorded fails: exit status 1.
"""

import re
import sys

SKIPPED = re.compile(r"^\s*\d+ - (\S+) \(Skipped\)\s*$")
SUB_TEST = " / "
SHOWN_OTHERS = 10


def read_records(text):
    """{test: [what was missing, ...]}, each line once."""
    records = {}
    for line in sorted(set(text.splitlines())):
        test, _, missing = line.partition(": ")
        if test and missing not in records.setdefault(test, []):
            records[test].append(missing)
    return records


def ctest_skipped(log):
    """The names of the tests ctest counted as skipped, from its list of those that did not run."""
    names, listing = [], False
    for line in log.splitlines():
        if line.startswith("The following tests did not run:"):
            listing = True
        elif listing:
            found = SKIPPED.match(line)
            if found:
                names.append(found.group(1))
            elif line.strip() and not line.startswith((" ", "\t")):
                listing = False
    return names


def copy_of(ctest_name, case):
    """Whether ctest's test `ctest_name` runs the GoogleTest `case`: the case itself, or its copy
    under a program's one-word prefix ("threads.Suite.Name")."""
    if ctest_name == case:
        return True
    prefix = ctest_name[: -len(case)] if ctest_name.endswith("." + case) else ""
    return prefix.count(".") == 1 and prefix.endswith(".")


def plural(count, one, many=None):
    return f"{count} {one if count == 1 else (many or one + 's')}"


def summary(records, skipped):
    """The lines to print."""
    cases = {test: missing for test, missing in records.items() if SUB_TEST not in test}
    subs = {test: missing for test, missing in records.items() if SUB_TEST in test}
    runs = {case: [name for name in skipped if copy_of(name, case)] for case in cases}
    counted = {name for names in runs.values() for name in names}
    copies = sorted({name[: -len(case) - 1] + "." for case, names in runs.items() for name in names if name != case})
    others = [name for name in skipped if name not in counted]
    if not records:
        lines = ["Skipped for a right or a condition this run lacks: none"]
    else:
        head = f"Skipped for a right or a condition this run lacks: {plural(len(counted), 'test')} as ctest counts them"
        if copies:
            head += (f" ({plural(len(cases), 'test case')}, each counted again for its copy under "
                     f"{' or '.join(copies)})")
        elif cases and len(cases) != len(counted):
            head += f" ({plural(len(cases), 'test case')})"
        if subs:
            head += f", and {plural(len(subs), 'sub-test')} of tests that ctest counts as passed"
        lines = [head]
    if others:
        shown = ", ".join(others[:SHOWN_OTHERS]) + (", ..." if len(others) > SHOWN_OTHERS else "")
        lines.append(f"ctest's count of skipped tests, {len(skipped)}, also holds "
                     f"{plural(len(others), 'test')} skipped for another reason: {shown}")
    for case, missing in cases.items():
        also = [name for name in runs[case] if name != case]
        name = case + (f" (also {', '.join(also)})" if also else "")
        if not runs[case]:
            name += " (not among the tests ctest counts as skipped)"
        lines += [f"  {name}: {text}" for text in missing]
    for sub, missing in subs.items():
        lines += [f"  {sub} (a sub-test): {text}" for text in missing]
    return lines


def main(argv):
    strict = "--strict" in argv[1:]
    paths = [arg for arg in argv[1:] if arg != "--strict"]
    if len(paths) != 2:
        sys.stderr.write(__doc__)
        return 2
    texts = []
    for path in paths:
        try:
            with open(path, encoding="utf-8", errors="replace") as source:
                texts.append(source.read())
        except FileNotFoundError:
            texts.append("")
    records = read_records(texts[0])
    print("\n".join(summary(records, ctest_skipped(texts[1]))))
    if strict and records:
        print("This run was meant to have every right and condition (VT_NO_RIGHT_SKIPS=1): a skip for one fails it.")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
