#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Fails when an #include in src/ points the wrong way through the layers.

Layer order (a layer includes only layers to its left, and itself):
  base <- core <- platform <- utils <- prism, persistence, security <- services
  <- player_components, ui <- app <- main
core/ is vt_core; only main.cpp stands at the top of src/. app/ and services/ are one layer each
whose files sit in their folders (APP_ROOMS, SERVICES_ROOMS), but for the few that tie a layer's
folders together (APP_TOP_FILES: the main window; SERVICES_TOP_FILES: the HTTP client every
service uses); the folders of one layer include each other freely.
The gui/ folder of platform and of utils is the toolkit part of its layer: it may include its
own layer, but nothing toolkit-free includes a GUI file or a wx/GTK header. prism/native is the
C speech library: it includes only itself.

Usage: check_includes.py [SRC_DIR]   (default: the src/ folder beside tools/)
"""

import pathlib
import re
import sys

RANKS = {
    "base": 0,
    "core": 1,
    "platform": 2,
    "platform/gui": 2,
    "utils": 3,
    "utils/gui": 3,
    "prism": 4,
    "persistence": 4,
    "security": 4,
    "services": 5,
    "player_components": 6,
    "ui": 6,
    "app": 7,
    "main": 8,
}
GUI_UNITS = {"platform/gui", "utils/gui", "player_components", "ui", "app", "main"}
# The folders of app/, each grouping the files that serve one thing, and the files that stay at
# its top.
APP_ROOMS = {
    "wiring",
    "search",
    "library",
    "playback",
    "downloads",
    "settings",
}
APP_TOP_FILES = {"main_frame.h", "main_frame.cpp"}
# The folders of services/, by what each file serves, and the files every folder uses.
SERVICES_ROOMS = {
    "youtube",
    "sign_in",
    "downloads",
    "tools",
    "program",
    "playback",
    "lyrics",
}
SERVICES_TOP_FILES = {"http_client.h", "http_client.cpp"}
ISOLATED_UNITS = {"prism/native"}
# Headers that only define macros: reading the toolkit's version links none of it.
TOOLKIT_HEADERS_WITHOUT_LINK = {"wx/version.h"}
TOOLKIT_PREFIXES = ("wx/", "gtk/", "gdk/", "atk/")

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".c", ".inc"}


def unit_of(relative: pathlib.PurePosixPath) -> str:
    """The layer unit a file under src/ belongs to."""
    parts = relative.parts
    if len(parts) == 1:
        return "main" if parts[0] == "main.cpp" else "top"
    if len(parts) > 2 and parts[1] == "gui" and parts[0] in ("platform", "utils"):
        return parts[0] + "/gui"
    if len(parts) > 2 and parts[0] == "prism" and parts[1] == "native":
        return "prism/native"
    return parts[0]


def misplaced(relative: pathlib.PurePosixPath) -> str | None:
    """Why a file under src/ stands where no layer has it, or None."""
    parts = relative.parts
    if len(parts) == 1 and parts[0] != "main.cpp":
        return "only main.cpp stands at the top of src/ (a core module goes in core/)"
    for layer, rooms, top_files in (("app", APP_ROOMS, APP_TOP_FILES),
                                    ("services", SERVICES_ROOMS, SERVICES_TOP_FILES)):
        if parts[0] != layer:
            continue
        if len(parts) == 2 and parts[1] not in top_files:
            return f"{layer}/ keeps its files in its folders ({', '.join(sorted(rooms))})"
        if len(parts) > 2 and parts[1] not in rooms:
            return f"{layer}/ has no folder {parts[1]} (its folders: {', '.join(sorted(rooms))})"
    return None


def layer_of(unit: str) -> str:
    return unit.split("/gui")[0]


def problem(includer: str, included: str) -> str | None:
    """Why `includer` may not include `included`, or None when it may."""
    if includer == included:
        return None
    if includer in ISOLATED_UNITS:
        return f"{includer} is built on its own and includes only its own files"
    if included in ISOLATED_UNITS:
        return None if includer == "prism" else f"only prism includes {included}"
    if included not in RANKS or includer not in RANKS:
        return f"{included if included not in RANKS else includer} is not a known layer"
    if included in GUI_UNITS and includer not in GUI_UNITS:
        return f"{includer} links no toolkit, so it may not include the GUI file of {included}"
    if RANKS[included] < RANKS[includer]:
        return None
    if includer.endswith("/gui") and included == layer_of(includer):
        return None
    return f"{includer} sits below or beside {included} in the layer order"


def resolve(src: pathlib.Path, including_file: pathlib.Path, name: str) -> pathlib.Path | None:
    """The file under src/ a quoted include names: beside the includer first, then from src/."""
    for candidate in (including_file.parent / name, src / name):
        if candidate.is_file():
            resolved = candidate.resolve()
            if src in resolved.parents:
                return resolved
    return None


def check(src: pathlib.Path) -> list[str]:
    src = src.resolve()
    errors = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
            continue
        relative = pathlib.PurePosixPath(path.relative_to(src).as_posix())
        unit = unit_of(relative)
        if reason := misplaced(relative):
            errors.append(f"{src.name}/{relative}:1: {reason}")
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            bracket, name = match.groups()
            where = f"{src.name}/{relative}:{number}"
            if bracket == "<":
                if name.startswith(TOOLKIT_PREFIXES) and unit not in GUI_UNITS and name not in TOOLKIT_HEADERS_WITHOUT_LINK:
                    errors.append(f"{where}: includes <{name}>, but {unit} links no toolkit")
                continue
            target = resolve(src, path, name)
            if target is None:
                continue  # a system or generated header
            included = unit_of(pathlib.PurePosixPath(target.relative_to(src).as_posix()))
            if reason := problem(unit, included):
                errors.append(f'{where}: includes "{name}": {reason}')
    return errors


def main(argv: list[str]) -> int:
    src = pathlib.Path(argv[1]) if len(argv) > 1 else pathlib.Path(__file__).resolve().parent.parent / "src"
    if not src.is_dir():
        print(f"check_includes: no such folder: {src}", file=sys.stderr)
        return 2
    errors = check(src)
    for error in errors:
        print(error)
    if errors:
        print(f"check_includes: {len(errors)} include(s) point the wrong way", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
