/* SPDX-License-Identifier: MIT */
/* For the small libraries preloaded into a program a test or a benchmark starts (LD_PRELOAD):
 * a preloaded library takes itself out of the list in its constructor, so the programs its host
 * starts in turn (yt-dlp, a shell) run without it. C, as the libraries are. */
#pragma once

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Removes every entry naming `name` from the colon-separated LD_PRELOAD list. */
static inline void drop_from_preload(const char* name) {
  const char* preload = getenv("LD_PRELOAD");
  if (preload == NULL) return;
  char kept[4096] = "";
  char copy[4096];
  snprintf(copy, sizeof copy, "%s", preload);
  for (char *save = NULL, *part = strtok_r(copy, ": ", &save); part != NULL;
       part = strtok_r(NULL, ": ", &save)) {
    if (strstr(part, name) != NULL) continue;
    if (kept[0] != '\0') strncat(kept, ":", sizeof kept - strlen(kept) - 1);
    strncat(kept, part, sizeof kept - strlen(kept) - 1);
  }
  if (kept[0] == '\0') {
    unsetenv("LD_PRELOAD");
  } else {
    setenv("LD_PRELOAD", kept, 1);
  }
}
