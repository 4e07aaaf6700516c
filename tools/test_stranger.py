#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The tests' other user, for scripts/test: a uid that no account, group or process of the
machine has, and that lies in no user's range of subordinate ids (/etc/subuid, /etc/subgid: a
user may run processes and own files as any id of its range, through a user namespace), which
the tests play when they act as another user (tests/support/stranger.h).

  test_stranger.py pick            prints such a uid
  test_stranger.py let-pass DIR N  gives uid N an entry allowing search on the folder DIR (one
                                   of the caller's, opened without following a link), the other
                                   entries as they were

let_pass() may give more than search (read 4, write 2, search 1), for a test that plays a
second such user.
"""
import os
import pwd
import grp
import random
import struct
import sys

ACL_NAME = "system.posix_acl_access"
USER_OBJ, USER, GROUP_OBJ, GROUP, MASK, OTHER = 0x01, 0x02, 0x04, 0x08, 0x10, 0x20
NO_ID = 0xFFFFFFFF


SUBORDINATE_RANGES = ("/etc/subuid", "/etc/subgid")


def subordinate(number, tables):
    """Whether `number` lies in a range a line of one of `tables` gives a user (owner:first:count)."""
    for table in tables:
        try:
            with open(table, encoding="utf-8", errors="replace") as lines:
                for line in lines:
                    fields = line.strip().split(":")
                    if len(fields) == 3 and fields[1].isdigit() and fields[2].isdigit():
                        first = int(fields[1])
                        if first <= number < first + int(fields[2]):
                            return True
        except OSError:
            pass
    return False


def unused(number):
    for lookup in (pwd.getpwuid, grp.getgrgid):
        try:
            lookup(number)
            return False
        except KeyError:
            pass
    if subordinate(number, SUBORDINATE_RANGES):
        return False
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open(f"/proc/{pid}/status", encoding="ascii", errors="replace") as status:
                for line in status:
                    if line.startswith(("Uid:", "Gid:")) and str(number) in line.split()[1:]:
                        return False
        except OSError:
            pass
    return True


def pick():
    chooser = random.SystemRandom()
    for _ in range(100):
        number = chooser.randint(0x40000000, 0x7FFFFFFE)
        if unused(number):
            return number
    raise SystemExit("no unused uid found for the tests' other user")


def let_pass(folder, number, permissions=1):
    fd = os.open(folder, os.O_RDONLY | os.O_DIRECTORY | os.O_NOFOLLOW | os.O_CLOEXEC)
    try:
        mode = os.fstat(fd).st_mode
        try:
            stored = os.getxattr(fd, ACL_NAME)
            (version,) = struct.unpack_from("<I", stored)
            if version != 2 or (len(stored) - 4) % 8:
                raise SystemExit(f"{folder}: an access-control list of an unknown form")
            entries = [struct.unpack_from("<HHI", stored, at) for at in range(4, len(stored), 8)]
        except OSError:
            entries = [(USER_OBJ, (mode >> 6) & 7, NO_ID), (GROUP_OBJ, (mode >> 3) & 7, NO_ID), (OTHER, mode & 7, NO_ID)]
        entries = [e for e in entries if e[0] != MASK and not (e[0] == USER and e[2] == number)]
        entries.append((USER, permissions & 7, number))
        mask = 0
        for tag, allowed, _ in entries:
            if tag in (GROUP_OBJ, USER, GROUP):
                mask |= allowed
        entries.append((MASK, mask, NO_ID))
        entries.sort(key=lambda e: (e[0], e[2]))
        os.setxattr(fd, ACL_NAME, struct.pack("<I", 2) + b"".join(struct.pack("<HHI", *e) for e in entries))
    finally:
        os.close(fd)


def main(argv):
    if len(argv) == 2 and argv[1] == "pick":
        print(pick())
        return 0
    if len(argv) == 4 and argv[1] == "let-pass":
        let_pass(argv[2], int(argv[3]))
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
