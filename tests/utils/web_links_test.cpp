// SPDX-License-Identifier: MIT
#include "utils/web_links.h"

#include <gtest/gtest.h>

#include "support/recording_shell.h"

namespace {

// Checks which addresses reach the browser, with a recording shell standing in for the system. A
// case gives the input, whether a scheme may be added, and the exact address expected to be
// opened, or null for a refusal.
TEST(WebLinksTest, OpensOnlyHttpAddressesWithAHost) {
  struct Case {
    const char* url;
    bool ensure_scheme;
    const char* opened;  // nullptr: refused
  };
  const Case cases[] = {
      {"", false, nullptr},
      {"   ", false, nullptr},
      {"\u00a0\t", true, nullptr},
      {"  https://example.org/a?b=1  ", false, "https://example.org/a?b=1"},
      {"HTTP://Example.org", false, "HTTP://Example.org"},
      {"example.org/watch", false, nullptr},
      {"example.org/watch", true, "https://example.org/watch"},
      {"HtTpS://example.org", true, "HtTpS://example.org"},  // not doubled
      {"mailto:me@example.org", false, nullptr},
      {"ftp://files.example.org/x", false, nullptr},
      {"mailto:me@example.org", true, "https://mailto:me@example.org"},
      {"ftp://files.example.org/x", true, "https://ftp://files.example.org/x"},
      {"https:///path", false, nullptr},  // empty host
      {"https:example.org", false, nullptr},
      {"javascript:alert(1)", false, nullptr},
      {"https://?q", false, nullptr},
      {"1http://example.org", false, nullptr},  // not a scheme name
  };
  for (const Case& c : cases) {
    // A new recorder for each case, so no address from an earlier one is counted.
    vt::test::RecordingShell shell;
    const bool result = vt::open_web_url(c.url, c.ensure_scheme);
    if (c.opened == nullptr) {
      EXPECT_FALSE(result) << c.url;
      EXPECT_TRUE(shell.opened_uris().empty()) << c.url;
    } else {
      EXPECT_TRUE(result) << c.url;
      EXPECT_EQ(shell.opened_uris(), std::vector<std::string>{c.opened}) << c.url;
    }
  }
}

TEST(WebLinksTest, ReportsFalseWhenNoBrowserCouldBeStarted) {
  vt::test::RecordingShell shell;
  shell.set_result(false);
  EXPECT_FALSE(vt::open_web_url("https://example.org"));
  // One attempt and no retry after the failure.
  EXPECT_EQ(shell.opened_uris().size(), 1u);
}

}  // namespace
