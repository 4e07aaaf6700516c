// SPDX-License-Identifier: MIT
// Browser sessions over a fake home folder laid out as the Linux browsers keep theirs (native,
// Flatpak and Snap; its path holds "," and "="), with desktop files and a mimeapps.list: the
// order and labels of the choices, the desktop files that make a browser installed, the
// default browser from the desktop (the real xdg-settings) and its lists, the spec's
// normalisation, and an unknown home that yields nothing rather than the current folder.
#include "services/tools/browser_sessions.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/fake_browser_home.h"
#include "support/temp_env.h"

namespace {

namespace fs = std::filesystem;
using vt::services::BrowserSession;

// The path goes in as it stands, with no quoting or escaping, so a comma, blank or equals sign in
// the home's path must come back from discovery unchanged for the comparisons to hold.
std::string spec(const std::string& browser, const fs::path& profile) {
  return browser + ":" + profile.string();
}

// An empty result stands for no usable browser. The name is trimmed and lowered, while the profile
// is trimmed at its ends but keeps its letter case. A blank between name and colon, as in "edge
// :Profile 1", refuses the whole text, and a colon with nothing but blanks after it is dropped.
TEST(BrowserSpec, Normalisation) {
  struct Case {
    std::optional<std::string> input;
    std::string expected;
  };
  // The name "chromium:" takes 9 characters, so this profile makes a spec of exactly 2048
  // characters, which is accepted. The case with one more "p" has 2049 and must give an empty
  // result.
  const std::string long_profile(2048 - 9, 'p');
  // A line break at the end is trimmed like a blank, but one inside the name or the profile
  // refuses the text. The NUL case passes its length, 9, because the string would otherwise end at
  // "a" and become an ordinary valid spec.
  const Case cases[] = {
      {std::nullopt, ""},
      {"", ""},
      {" \t\n", ""},
      {" FIREFOX ", "firefox"},
      {"chrome:", "chrome"},
      {"chrome:   ", "chrome"},
      {"Edge:Profile 1", "edge:Profile 1"},
      {"edge :Profile 1", ""},
      {"edge:  Profile 1  ", "edge:Profile 1"},
      {"Chrome:/home/A B/.config/google-chrome/Profile 1",
       "chrome:/home/A B/.config/google-chrome/Profile 1"},
      {"firefox:C:\\Users\\Me\\Profile", "firefox:C:\\Users\\Me\\Profile"},
      // Separators of option lists are plain characters of a profile: it goes on as one value.
      {"chrome:/home/a,b=c/Default", "chrome:/home/a,b=c/Default"},
      {"firefox:x,exec=rm", "firefox:x,exec=rm"},
      {"chrome:[x]", "chrome:[x]"},
      {"firefox\n", "firefox"},
      {"fire\nfox", ""},
      {"firefox:a\nb", ""},
      {"firefox:a\rb", ""},
      {std::string("chrome:a\0", 9), ""},
      {"chromium:" + long_profile, "chromium:" + long_profile},
      {"chromium:" + long_profile + "p", ""},
      {":Default", ""},
      {"msedge", ""},
      {"opera gx", ""},
      {"safari", "safari"},
      {"netscape", ""},
      {"42", ""},
      {"chrome:\xff\xfe", ""},
  };
  for (const Case& c : cases) {
    // The view borrows the text of the case, which outlives the call. Absent input stays distinct
    // from empty input here, and both must normalise to an empty string.
    const std::optional<std::string_view> input =
        c.input ? std::optional<std::string_view>(*c.input) : std::nullopt;
    EXPECT_EQ(vt::services::normalize_cookie_browser(input), c.expected) << (c.input ? *c.input : "none");
  }
}

// One home holds all the situations at once, because the order between browsers, and between
// native, Flatpak and Snap folders, shows only when they are found together. The expected list is
// compared whole, so an extra entry fails the test as surely as a missing one.
TEST(BrowserSessions, DiscoveryOffersEachProfileWithACookieStoreInTheTablesOrder) {
  vt::test::FakeBrowserHome h;
  const fs::path chrome = h.config() / "google-chrome";
  h.add_chromium_profile(".config/google-chrome", "Profile 2");
  // Profiles are written out of order on purpose for the comparison below: the result must be
  // Default, Profile 10, Profile 2. That is text order, not numeric order, since "1" sorts before
  // "2".
  h.add_chromium_profile(".config/google-chrome", "Default");
  h.add_chromium_profile(".config/google-chrome", "Profile 10", false);
  h.write(".config/google-chrome/Profile 3/Preferences");  // no cookie store
  // Each of these gets a profile folder like the real ones, yet none appears in the expected list.
  // The folder's name decides too: "default" in small letters and "Profile" without a number do
  // not count as profiles.
  for (const std::string name : {"System Profile", "Guest Profile", "default", "Profile"})
    h.add_chromium_profile(".config/google-chrome", name);
  h.write(".config/google-chrome/Profile 4/Network/Cookies/placeholder");  // a folder, not a file
  // The program's path holds a blank and is quoted. The expected executable is the bare path,
  // without quotes or arguments, and it is attached to all three native Chrome entries.
  h.install("google-chrome.desktop", "\"/opt/Google Chrome/chrome\" --profile-directory=Default %U");
  // Edge has a desktop file but no profile, so it is offered as the bare spec "edge" with its
  // plain name.
  h.install("microsoft-edge.desktop", "/usr/bin/microsoft-edge-stable %U");
  // This is the only profile below its root and is called Default, so the label carries just
  // "Flatpak". The Snap profile on the next line is alone as well, but "Profile 1" is not the
  // default name and is therefore shown beside "Snap". Neither has an executable, as no desktop
  // file supplies one.
  h.add_chromium_profile(".var/app/com.brave.Browser/config/BraveSoftware/Brave-Browser", "Default");
  h.add_chromium_profile("snap/chromium/common/chromium", "Profile 1");
  // Thorium's desktop file counts as Chromium. The Snap profile found above does not stand in for
  // it, so a bare "chromium" entry follows with this program.
  h.install("thorium-browser.desktop", "/usr/bin/thorium-browser %U");
  h.write(".config/opera/Cookies");  // Opera's store lies in its root: no profile, and not installed
  // IsRelative=0 makes Path a full path, used as it is, while IsRelative=1 puts it below the
  // folder of profiles.ini. The Install and General sections are not profiles, and their Default
  // key must not yield a second entry. The result has default-release before the work profile,
  // although the file names them the other way round.
  h.write(
      ".mozilla/firefox/profiles.ini",
      "[Profile1]\nName=work, dev=1\nIsRelative=0\nPath=" + (h.home() / "elsewhere/work, dev=1").string() +
          "\n\n[Profile0]\nName=default-release\nIsRelative=1\nPath=abcd.default-release\n\n"
          "[Profile2]\nName=empty\nIsRelative=1\nPath=empty.profile\n\n"
          "[Install4F96D1932A9F858E]\nDefault=abcd.default-release\nLocked=1\n\n[General]\nVersion=2\n");
  h.write(".mozilla/firefox/abcd.default-release/cookies.sqlite");
  h.write("elsewhere/work, dev=1/cookies.sqlite");
  // This profile is listed in profiles.ini but has no cookies.sqlite, so it must not be offered.
  h.write(".mozilla/firefox/empty.profile/prefs.js");
  // The program goes to both profiles below .mozilla/firefox, including the one whose folder lies
  // elsewhere, but not to LibreWolf, whose entry keeps an empty executable.
  h.install("firefox-esr.desktop", "/usr/lib/firefox-esr/firefox-esr %u");
  // LibreWolf profiles are handed on as "firefox:" specs, since they share that store format; only
  // the label tells them apart. A lone profile is labelled without its name.
  h.write(".librewolf/profiles.ini", "[Profile0]\nName=default\nIsRelative=1\nPath=xyz.default\nDefault=1\n");
  h.write(".librewolf/xyz.default/cookies.sqlite");

  const std::string chrome_exe = "/opt/Google Chrome/chrome";
  // The fields are the spec, the label shown and the program, which is empty where no desktop file
  // provides one.
  const std::vector<BrowserSession> expected = {
      {spec("chrome", chrome / "Default"), "Google Chrome (Default)", chrome_exe},
      {spec("chrome", chrome / "Profile 10"), "Google Chrome (Profile 10)", chrome_exe},
      {spec("chrome", chrome / "Profile 2"), "Google Chrome (Profile 2)", chrome_exe},
      {"edge", "Microsoft Edge", "/usr/bin/microsoft-edge-stable"},
      {spec("brave", h.home() / ".var/app/com.brave.Browser/config/BraveSoftware/Brave-Browser/Default"),
       "Brave (Flatpak)", ""},
      {spec("chromium", h.home() / "snap/chromium/common/chromium/Profile 1"), "Chromium (Snap, Profile 1)",
       ""},
      {"chromium", "Chromium", "/usr/bin/thorium-browser"},
      {spec("firefox", h.home() / ".mozilla/firefox/abcd.default-release"),
       "Mozilla Firefox (default-release)", "/usr/lib/firefox-esr/firefox-esr"},
      {spec("firefox", h.home() / "elsewhere/work, dev=1"), "Mozilla Firefox (work, dev=1)",
       "/usr/lib/firefox-esr/firefox-esr"},
      {spec("firefox", h.home() / ".librewolf/xyz.default"), "LibreWolf", ""},
  };
  EXPECT_EQ(vt::services::discover_browser_sessions(), expected);
  // The comparison above proves that separators survive only if the path really holds one. This
  // stops the test should the fake home ever get a plainer path.
  ASSERT_NE(expected[0].spec.find(','), std::string::npos) << "the home's path holds a comma";

  // The choices keep that order; a saved spec discovery does not find leads, labelled by itself.
  EXPECT_EQ(vt::services::browser_session_choices(), expected);
  // The saved text is normalised before it is added: the capital, the blanks after the colon and
  // the one at the end are gone from both the spec and the label of the new first entry.
  auto choices = vt::services::browser_session_choices(" Vivaldi:  /portable/vivaldi/Default ");
  ASSERT_EQ(choices.size(), expected.size() + 1);
  // The braced value sits in parentheses because the preprocessor would otherwise split the
  // macro's arguments at its commas.
  EXPECT_EQ(choices.front(),
            (BrowserSession{"vivaldi:/portable/vivaldi/Default", "vivaldi:/portable/vivaldi/Default", ""}));
  // std::equal is given no end for the second range, so it relies on the size check above, which
  // is an ASSERT and ends the test before a short list could be read past its end.
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), choices.begin() + 1));
  // Found in another letter case, or not a spec at all: nothing is added.
  std::string upper = expected[1].spec;
  // "chrome" and "CHROME" are both 6 characters, and "Profile 10" is 10, so the replacements
  // change nothing but letter case. expected[1] is the Profile 10 entry and must be recognised as
  // already present.
  upper.replace(0, 6, "CHROME");
  upper.replace(upper.find("Profile 10"), 10, "PROFILE 10");
  for (const std::string& saved :
       {upper, std::string("EDGE"), std::string("netscape"), std::string("edge:a\nb")})
    EXPECT_EQ(vt::services::browser_session_choices(saved), expected) << saved;
}

// The name is left out only when a single profile exists and it is called Default. A lone "Profile
// 1" keeps its name, and Default gets its name back as soon as a second profile stands beside it.
TEST(BrowserSessions, LabelsNameAProfileOnlyWhenItIsNotTheLoneDefault) {
  struct Case {
    std::vector<std::string> profiles;
    std::vector<std::string> labels;
  };
  const Case cases[] = {
      {{"Default"}, {"Google Chrome"}},
      {{"Profile 1"}, {"Google Chrome (Profile 1)"}},
      {{"Default", "Profile 1"}, {"Google Chrome (Default)", "Google Chrome (Profile 1)"}},
  };
  for (const Case& c : cases) {
    // The home is made inside the loop so that the profiles of one case cannot change the count,
    // and with it the labels, of the next.
    vt::test::FakeBrowserHome h;
    for (const std::string& name : c.profiles) h.add_chromium_profile(".config/google-chrome", name);
    std::vector<std::string> labels;
    for (const BrowserSession& session : vt::services::discover_browser_sessions())
      labels.push_back(session.label);
    EXPECT_EQ(labels, c.labels);
  }
}

TEST(BrowserSessions, FirefoxProfilesAreThoseOfProfilesIniWithACookieStore) {
  vt::test::FakeBrowserHome h;
  // A relative path without its flag is still below the root; a lone profile needs no name.
  h.write(".mozilla/firefox/profiles.ini", "[Profile0]\nName=default\nPath=Profiles/q1.default\n");
  h.write(".mozilla/firefox/Profiles/q1.default/cookies.sqlite");
  // The Snap folder is a root of its own. Each root holds one profile, so both labels stay without
  // a profile name although two Firefox entries are offered; "Snap" alone tells them apart.
  h.write("snap/firefox/common/.mozilla/firefox/profiles.ini",
          "[Profile0]\nName=default\nIsRelative=1\nPath=z\n");
  h.write("snap/firefox/common/.mozilla/firefox/z/cookies.sqlite");
  const std::vector<BrowserSession> expected = {
      {spec("firefox", h.home() / ".mozilla/firefox/Profiles/q1.default"), "Mozilla Firefox", ""},
      {spec("firefox", h.home() / "snap/firefox/common/.mozilla/firefox/z"), "Mozilla Firefox (Snap)", ""},
  };
  EXPECT_EQ(vt::services::discover_browser_sessions(), expected);

  // Installed without profiles: the plain name, once however many desktop files say so.
  vt::test::FakeBrowserHome plain;
  plain.install("firefox.desktop", "firefox %u");
  // Both desktop files map to Firefox, but the single entry takes its program from
  // firefox.desktop. With the second file it would have been /usr/bin/flatpak.
  plain.install("org.mozilla.firefox.desktop", "/usr/bin/flatpak run org.mozilla.firefox @@u %u @@");
  EXPECT_EQ(vt::services::discover_browser_sessions(),
            (std::vector<BrowserSession>{{"firefox", "Mozilla Firefox", "firefox"}}));
}

TEST(BrowserSessions, AnUnknownHomeYieldsNothingAndNeverTheCurrentFolder) {
  vt::test::FakeBrowserHome h;
  // The current folder looks like a home and a configuration folder at once.
  vt::test::TempDir cwd;
  // Joining an empty home with ".config/google-chrome" gives a relative path, which the system
  // resolves against the current folder. These files make such a slip visible, as discovery would
  // then return entries instead of an empty list.
  cwd.write_file("google-chrome/Default/Network/Cookies", "x");
  cwd.write_file(".config/google-chrome/Default/Network/Cookies", "x");
  cwd.write_file(".mozilla/firefox/profiles.ini", "[Profile0]\nName=a\nIsRelative=1\nPath=a\n");
  cwd.write_file(".mozilla/firefox/a/cookies.sqlite", "x");
  const fs::path previous = fs::current_path();
  fs::current_path(cwd.path());
  // The current folder belongs to the whole process, so it has to be put back even when the test
  // leaves early. Locals are destroyed in reverse order, so this runs before the destructors of
  // the temporary folder and the fake home.
  struct Restore {
    fs::path folder;
    ~Restore() { fs::current_path(folder); }
  } restore{previous};

  EXPECT_TRUE(vt::services::discover_browser_sessions(vt::services::BrowserFolders{}).empty());
  // Unset, empty, "." and "home" have in common that none is an absolute path. Each must leave
  // both folders empty, and must not be completed from the current folder.
  for (const std::optional<std::string>& home :
       {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>("."),
        std::optional<std::string>("home")}) {
    vt::test::ScopedEnv home_env("HOME", home);
    vt::test::ScopedEnv config_env("XDG_CONFIG_HOME", home);
    const auto folders = vt::services::browser_folders_from_environment();
    EXPECT_TRUE(folders.home.empty());
    EXPECT_TRUE(folders.config_home.empty());
    EXPECT_TRUE(vt::services::discover_browser_sessions(folders).empty()) << (home ? *home : "unset");
  }
}

// Only the first file found for an id is considered, even if it says the browser is hidden. The
// path "../usr-share" puts the system's entries beside the fake home, not in it.
TEST(BrowserSessions, TheFirstApplicationsFolderHoldingADesktopFileDecides) {
  vt::test::FakeBrowserHome h;
  h.write("../usr-share/applications/google-chrome.desktop",
          "[Desktop Entry]\nExec=/usr/bin/google-chrome %U\n");
  h.write("../usr-share/applications/vivaldi-stable.desktop", "[Desktop Entry]\nExec=/usr/bin/vivaldi %U\n");
  // Hidden=true removes Vivaldi altogether. If the search went on to the system's folder after a
  // hidden entry, /usr/bin/vivaldi would turn up in the map below.
  h.write(".local/share/applications/vivaldi-stable.desktop",
          "[Desktop Entry]\nExec=/opt/vivaldi\nHidden=true\n");
  h.write(".local/share/applications/google-chrome.desktop",
          "[Desktop Entry]\nExec=\"/home/me/My Chrome\" %U\n");
  const auto installed = vt::services::installed_browser_executables(
      vt::services::browser_folders_from_environment().application_dirs);
  EXPECT_EQ(installed, (std::map<std::string, std::string>{{"google-chrome.desktop", "/home/me/My Chrome"}}))
      << "the user's entry wins, and a hidden one hides the system's";
}

TEST(BrowserSessions, DesktopFileMappings) {
  // The ".desktop" ending is optional and blanks or letter case around the id do not matter. An id
  // of a browser outside the supported set gives an empty string, as an empty id does.
  const std::pair<std::string, std::string> ids[] = {
      {"firefox.desktop", "firefox"},
      {"firefox-esr.desktop", "firefox"},
      {"org.mozilla.firefox.desktop", "firefox"},
      {"librewolf.desktop", "firefox"},
      {"google-chrome.desktop", "chrome"},
      {"com.google.Chrome.desktop", "chrome"},
      {"chromium.desktop", "chromium"},
      {"chromium-browser.desktop", "chromium"},
      {"thorium-browser.desktop", "chromium"},
      {"brave-browser.desktop", "brave"},
      {"microsoft-edge.desktop", "edge"},
      {"com.microsoft.Edge.desktop", "edge"},
      {"vivaldi-stable.desktop", "vivaldi"},
      {"opera.desktop", "opera"},
      {"naver-whale.desktop", "whale"},
      {" Firefox.desktop\n", "firefox"},
      {"firefox", "firefox"},
      {"org.gnome.Epiphany.desktop", ""},
      {"", ""},
      {"mpv.desktop", ""},
  };
  for (const auto& [id, browser] : ids) EXPECT_EQ(vt::services::browser_from_desktop_id(id), browser) << id;

  // Escapes are undone in two rounds, first those of desktop file strings, then those of quoting.
  // The third case reads "/opt/a\\"b/run" in the file: the first round turns the two backslashes
  // into one, and the second turns the escaped quote into a plain one, giving /opt/a"b/run. A
  // quote that is never closed yields no program.
  const std::pair<std::string, std::string> execs[] = {
      {"/usr/bin/firefox %u", "/usr/bin/firefox"},
      {"\"/opt/My Browser/run\" --x %U", "/opt/My Browser/run"},
      {"\"/opt/a\\\\\"b/run\" %U", "/opt/a\"b/run"},
      {"\"/opt/My\\sBrowser/run\" %U", "/opt/My Browser/run"},
      {"/opt/My\\sBrowser/run", "/opt/My"},  // an escaped blank still separates when unquoted
      {"\"/opt/unclosed %U", ""},
      {"  ", ""},
  };
  for (const auto& [exec, program] : execs)
    EXPECT_EQ(vt::services::desktop_exec_program(exec), program) << exec;
}

TEST(DefaultBrowser, TheDesktopsAnswerThenTheHttpsThenTheHttpHandlerOfTheLists) {
  vt::test::TempDir dir;
  const auto list = [&](const std::string& name, const std::string& content) {
    return dir.write_file(name, content);
  };
  struct Case {
    std::vector<std::string> xdg_settings;
    std::vector<std::string> lists;
    std::string browser;
  };
  // Two handlers are named for https, and the first one is expected to win, so every case that
  // falls back to this list answers "firefox" and not "chromium".
  const std::string https_firefox =
      "[Default Applications]\nx-scheme-handler/https=firefox-esr.desktop;chromium.desktop;\n";
  // printf and false stand in for xdg-settings: one prints a desktop file id, the other fails. A
  // failure and an unsupported answer both lead on to the lists. An unsupported https handler does
  // not end the search either, and an entry under Added Associations is not a default.
  const Case cases[] = {
      {{"printf", "brave-browser.desktop\n"}, {https_firefox}, "brave"},
      {{"false"}, {https_firefox}, "firefox"},
      {{"printf", "org.gnome.Epiphany.desktop\n"}, {https_firefox}, "firefox"},
      {{}, {"[Default Applications]\nx-scheme-handler/http=google-chrome.desktop\n"}, "chrome"},
      {{},
       {"[Default Applications]\nx-scheme-handler/https=org.gnome.Epiphany.desktop\n",
        "[Default Applications]\nx-scheme-handler/http=chromium.desktop\n"},
       "chromium"},
      {{}, {"[Added Associations]\nx-scheme-handler/https=brave-browser.desktop\n"}, ""},
      {{}, {"", https_firefox}, "firefox"},
      {{}, {}, ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    vt::services::DefaultBrowserSources sources;
    sources.xdg_settings = c.xdg_settings;
    // The number of lists gathered so far names the next file, so the files keep the order of the
    // case, for example case4/0.list and case4/1.list.
    for (const std::string& content : c.lists)
      sources.mimeapps_lists.push_back(
          list("case" + std::to_string(n) + "/" + std::to_string(sources.mimeapps_lists.size()) + ".list",
               content));
    // Counted up before the check, so a failure message counts cases from 1 while the folder names
    // count from 0: message 1 belongs to case0.
    ++n;
    EXPECT_EQ(vt::services::get_default_cookie_browser(sources), c.browser) << n;
  }
  // A desktop that does not answer within the time limit is given up and the lists answer.
  vt::services::DefaultBrowserSources silent;
  // The command would run for ten minutes and print nothing. Only the limit of 100 milliseconds
  // lets the test finish soon.
  silent.xdg_settings = {"sleep", "600"};
  silent.xdg_settings_time_limit = std::chrono::milliseconds(100);
  silent.mimeapps_lists.push_back(list("silent.list", https_firefox));
  EXPECT_EQ(vt::services::get_default_cookie_browser(silent), "firefox");
}

TEST(DefaultBrowser, TheRealXdgSettingsReadsTheFakeDesktop) {
  ASSERT_EQ(access("/usr/bin/xdg-settings", X_OK), 0) << "xdg-utils is needed (scripts/install-deps)";
  vt::test::FakeBrowserHome h;
  // xdg-mime passes over a default whose program is missing, for the first desktop file it finds.
  h.install("firefox.desktop", "/bin/false %u");
  h.install("chromium.desktop", "/bin/true %U");
  // Firefox is installed as well, so the answer "chromium" has to come from this setting and not
  // from being the only browser there.
  h.set_default_browser("chromium.desktop");
  const auto sources = vt::services::default_browser_sources_from_environment();
  EXPECT_EQ(sources.xdg_settings, (std::vector<std::string>{"xdg-settings", "get", "default-web-browser"}));
  // The list in the user's configuration folder has to come first, because earlier lists are asked
  // before later ones.
  EXPECT_EQ(sources.mimeapps_lists.front(), h.config() / "mimeapps.list");
  EXPECT_EQ(vt::services::get_default_cookie_browser(), "chromium");
}

// Labels and specs are parallel lists, and the selection is an index into both. Index 0 is the off
// entry with an empty spec, so discovered browsers start at 1.
TEST(SettingsBrowserChoices, TheOffEntryLeadsAndTheStoredSpecIsSelected) {
  vt::test::FakeBrowserHome h;
  h.install("firefox.desktop", "firefox %u");
  h.add_chromium_profile(".config/chromium", "Default");
  const std::string chromium = spec("chromium", h.config() / "chromium/Default");
  auto choices = vt::services::settings_browser_choices("firefox", "Off");
  EXPECT_EQ(choices.labels, (std::vector<std::string>{"Off", "Chromium", "Mozilla Firefox"}));
  EXPECT_EQ(choices.specs, (std::vector<std::string>{"", chromium, "firefox"}));
  EXPECT_EQ(choices.selection, 2u);
  EXPECT_EQ(vt::services::settings_browser_choices("", "Off").selection, 0u);
  // A stored spec discovery no longer finds keeps its entry, selected.
  choices = vt::services::settings_browser_choices("edge:/portable/edge", "Off");
  // The stored spec is put straight after the off entry, which moves the discovered browsers down
  // by one.
  EXPECT_EQ(choices.specs[1], "edge:/portable/edge");
  EXPECT_EQ(choices.selection, 1u);
  // The stored text is selected as the program reads it, not as typed: blanks around it, the
  // browser's name in capitals or a profile differing in letter case still pick their entry.
  for (const std::string stored : {" firefox ", "FIREFOX", "  Edge:/portable/edge"}) {
    choices = vt::services::settings_browser_choices(stored, "Off");
    EXPECT_NE(choices.selection, 0u) << stored;
    // Both sides are normalised because the stored text may differ from the entry's spelling: "
    // Edge:/portable/edge" has to select "edge:/portable/edge". The check before it rules out the
    // off entry, whose empty spec means something else.
    EXPECT_EQ(vt::services::normalize_cookie_browser(choices.specs[choices.selection]),
              vt::services::normalize_cookie_browser(stored))
        << stored;
  }
  // The entry already discovered must be picked, not a second one made from the stored spelling,
  // so the selected spec is compared with the discovered text exactly.
  choices = vt::services::settings_browser_choices(spec("CHROMIUM", h.config() / "chromium/Default"), "Off");
  EXPECT_EQ(choices.specs[choices.selection], chromium) << "a spec differing only in letter case";
  // A text naming no supported browser is off in effect, and shows so.
  EXPECT_EQ(vt::services::settings_browser_choices("netscape", "Off").selection, 0u);
}

}  // namespace
