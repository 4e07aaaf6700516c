// SPDX-License-Identifier: MIT
// Browser sessions found in a home folder laid out as the Linux browsers keep it, the default
// browser from the desktop's default applications, and yt-dlp's complaint markers.
#include "services/browser_sessions.h"

#include <gtest/gtest.h>

#include "support/temp_env.h"

namespace {

using vt::services::BrowserSession;

TEST(BrowserSessions, FindsProfilesWithCookieStoresInAFixedOrder) {
  vt::test::TempDir home;
  home.write_file(".mozilla/firefox/abcd.default-release/cookies.sqlite", "x");
  home.write_file(".mozilla/firefox/empty.profile/prefs.js", "x");  // no cookies: not listed
  // The two Chrome stores sit at different depths, `Network/Cookies` here and plain `Cookies` in
  // the next line, and both must be found. They are also written in reverse: `Profile 1` comes
  // before `Default` and Chrome before Chromium, so the expected order can't simply be the order
  // of creation.
  home.write_file(".config/google-chrome/Profile 1/Network/Cookies", "x");
  home.write_file(".config/google-chrome/Default/Cookies", "x");
  home.write_file(".config/chromium/Default/Network/Cookies", "x");
  // Opera's store lies directly in its own folder with no profile level, so its spec is the bare
  // `opera` and its label has no bracketed part.
  home.write_file(".config/opera/Cookies", "x");
  const std::vector<BrowserSession> expected = {
      {"firefox:abcd.default-release", "Firefox (abcd.default-release)", ""},
      {"chromium:Default", "Chromium (Default)", ""},
      {"chrome:Default", "Google Chrome (Default)", ""},
      {"chrome:Profile 1", "Google Chrome (Profile 1)", ""},
      {"opera", "Opera", ""},
  };
  EXPECT_EQ(vt::services::browser_session_choices("", home.path()), expected);

  // A saved spec that is not found comes first, labelled by itself; one found (in any letter
  // case) or one that does not validate adds nothing.
  auto sessions = vt::services::browser_session_choices(" Brave : Work ", home.path());
  // ASSERT rather than EXPECT: it ends the test here on a wrong size, so `front()` below is not
  // called on an empty list.
  ASSERT_EQ(sessions.size(), expected.size() + 1);
  // The spec is normalised before it is listed: the spaces around both parts go and the browser
  // name is lowercased, while the profile keeps its case, so ` Brave : Work ` becomes
  // `brave:Work`.
  EXPECT_EQ(sessions.front(), (BrowserSession{"brave:Work", "brave:Work", ""}));
  EXPECT_EQ(vt::services::browser_session_choices("Chrome:Default", home.path()), expected);
  EXPECT_EQ(vt::services::browser_session_choices("chrome:a,b", home.path()), expected);

  // With no browser in the home folder the list is empty, yet a saved spec is still offered, even
  // one that names no profile.
  vt::test::TempDir empty;
  EXPECT_TRUE(vt::services::browser_session_choices("", empty.path()).empty());
  EXPECT_EQ(vt::services::browser_session_choices("chrome", empty.path()),
            (std::vector<BrowserSession>{{"chrome", "chrome", ""}}));
}

TEST(BrowserSessions, DefaultBrowserFromTheDesktopsDefaultApplications) {
  struct Case {
    const char* config_list;
    const char* data_list;
    const char* browser;
  };
  // In order: https alone decides; http serves when https is absent; an entry under another
  // section doesn't count; a browser without a known name in the config list gives way to the data
  // list; nothing set gives an empty name.
  const Case cases[] = {
      {"[Default Applications]\nx-scheme-handler/https=firefox-esr.desktop;\n", "", "firefox"},
      {"[Default Applications]\nx-scheme-handler/http=google-chrome.desktop\n", "", "chrome"},
      {"[Added Associations]\nx-scheme-handler/https=brave-browser.desktop\n", "", ""},
      {"[Default Applications]\nx-scheme-handler/https=org.gnome.Epiphany.desktop\n",
       "[Default Applications]\nx-scheme-handler/https=chromium.desktop\n", "chromium"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config_list);
    vt::test::TempDir config;
    vt::test::TempDir data;
    config.write_file("mimeapps.list", c.config_list);
    data.write_file("applications/mimeapps.list", c.data_list);
    EXPECT_EQ(vt::services::get_default_cookie_browser(config.path(), data.path()), c.browser);
  }
}

TEST(BrowserSessions, YtdlpComplaintMarkers) {
  struct Case {
    const char* message;
    bool age;
    bool cookies;
  };
  // Matching ignores letter case and treats a run of spaces or a newline as one space. Each row
  // checks both flags, so a message of one kind must not also count as the other.
  const Case cases[] = {
      {"ERROR: [youtube] x: Sign in to confirm your age.", true, false},
      {"This video is AGE-RESTRICTED", true, false},
      {"inappropriate   for\nsome users", true, false},
      {"Could not copy Chrome cookie database. See https://...", false, true},
      {"ERROR: Failed to decrypt with DPAPI", false, true},
      {"cookies database is locked", false, true},
      {"Video unavailable", false, false},
      {"", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(vt::services::is_age_verification_error(c.message), c.age);
    EXPECT_EQ(vt::services::is_browser_cookie_error(c.message), c.cookies);
  }
}

}  // namespace
