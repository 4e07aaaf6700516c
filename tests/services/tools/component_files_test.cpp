// SPDX-License-Identifier: MIT
// The tool folder's files, the version rules and the yt-dlp and Deno facades' file side.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "services/tools/component_installation.h"
#include "services/tools/component_storage.h"
#include "services/tools/component_versions.h"
#include "services/tools/deno_runtime.h"
#include "services/tools/ytdlp_runtime.h"
#include "support/printed_lines.h"
#include "support/temp_env.h"

namespace fs = std::filesystem;
using namespace vt::services;
using vt::test::TempAppData;
using vt::test::TempDir;

namespace {

TEST(ComponentStorage, LivesInTheToolFolderOfTheApplicationDataFolder) {
  TempAppData app;
  const ComponentStorage first = component_storage();
  const ComponentStorage second = component_storage();
  EXPECT_EQ(first.paths().root(), second.paths().root());
  EXPECT_EQ(first.paths().root(), app.app_data_dir() / "yt-dlp");
  EXPECT_TRUE(fs::is_directory(app.app_data_dir()));
  // Asking for the storage creates the application data folder but not the tool folder inside it.
  // Other code can therefore tell from its absence that nothing was set up.
  EXPECT_FALSE(fs::exists(first.paths().root()));
  EXPECT_EQ(first.paths().ytdlp_executable().filename(), "yt-dlp");
  EXPECT_EQ(first.paths().deno_executable().filename(), "deno");
  EXPECT_EQ(first.paths().ytdlp_version().filename(), "version.txt");
  EXPECT_EQ(first.paths().ytdlp_channel().filename(), "channel.txt");
  EXPECT_EQ(first.paths().deno_version().filename(), "deno_version.txt");
}

// An empty file gives an empty string, while a missing file, a folder and text that is not valid
// UTF-8 all give no value.
TEST(ComponentStorage, ReadsTrimmedTextAndTellsAbsentFromEmpty) {
  TempDir dir;
  struct Case {
    const char* content;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"", ""},
      {"nightly\r\n", "nightly"},
      {"  2025.01.15 \t", "2025.01.15"},
      {"\xEF\xBB\xBFstable", "\xEF\xBB\xBFstable"},  // a byte-order mark is no white space
      {"bad \xFF byte", std::nullopt},
  };
  for (const Case& c : cases) {
    const fs::path file = dir.write_file("f.txt", c.content);
    EXPECT_EQ(ComponentStorage::read_text(file), c.expected) << c.content;
  }
  EXPECT_EQ(ComponentStorage::read_text(dir.path() / "absent.txt"), std::nullopt);
  fs::create_directory(dir.path() / "folder.txt");
  EXPECT_EQ(ComponentStorage::read_text(dir.path() / "folder.txt"), std::nullopt);
  fs::create_directory(dir.path() / "yt-dlp");
  EXPECT_FALSE(ComponentStorage::executable_exists(dir.path() / "yt-dlp"));
  // The file still holds the undecodable text of the last case. Its content does not matter here;
  // that it is a regular file does, unlike the folder of the right name above.
  EXPECT_TRUE(ComponentStorage::executable_exists(dir.path() / "f.txt"));
}

TEST(ComponentStorage, WritesWholeValuesAndNeverCreatesTheFolder) {
  TempDir dir;
  const fs::path file = dir.path() / "version.txt";
  EXPECT_TRUE(ComponentStorage::write_text(file, "2025.01.15", "yt-dlp version"));
  EXPECT_EQ(vt::test::read_file(file), "2025.01.15");
  EXPECT_EQ(ComponentStorage::read_text(file), "2025.01.15");

  vt::test::capture_printed_lines();
  // The parent folder is missing and must stay so: the write returns false and prints one line
  // instead of creating it or throwing.
  EXPECT_FALSE(
      ComponentStorage::write_text(dir.path() / "missing" / "channel.txt", "stable", "yt-dlp channel"));
  const std::string out = vt::test::take_printed_lines();
  // rfind with position 0 can match only at the very start, so this is a test for the prefix.
  EXPECT_EQ(out.rfind("Error saving yt-dlp channel: ", 0), 0u) << out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);
  EXPECT_FALSE(fs::exists(dir.path() / "missing"));
}

TEST(ComponentVersions, ParsesYtdlpVersions) {
  struct Case {
    std::optional<std::string> text;
    YtdlpVersion expected;
  };
  // The value for any text that is not a version. It is lower than every real date, which the
  // comparison test relies on.
  const YtdlpVersion zero{0, 0, 0, 0, 0, 0};
  // A fourth part counts as a time only if it has six characters: "232708" becomes 23, 27, 8,
  // while "1" and "dev" are ignored. Six characters that are not all digits make the whole text
  // invalid. A line break after the date is tolerated, but after a stamp it makes seven
  // characters, so the time is dropped and the date stays.
  const Case cases[] = {
      {"2025.01.15", {2025, 1, 15, 0, 0, 0}},
      {"v2025.01.15", {2025, 1, 15, 0, 0, 0}},
      {"vv2025.01.15", {2025, 1, 15, 0, 0, 0}},
      {"2025.1.5", {2025, 1, 5, 0, 0, 0}},
      {"2025.01.15.232708", {2025, 1, 15, 23, 27, 8}},
      {"2025.01.15.232708.9", {2025, 1, 15, 23, 27, 8}},
      {"2025.01.15.1", {2025, 1, 15, 0, 0, 0}},
      {"2025.01.15.dev", {2025, 1, 15, 0, 0, 0}},
      {"2025.01.15.2327ab", zero},
      // The stamp is six characters, not bytes: a character outside ASCII is looked at (and
      // refused), while six bytes of fewer characters are no stamp at all.
      {"2025.01.15.23270\u00e9", zero},
      {"2025.01.15.2327\u00e9", {2025, 1, 15, 0, 0, 0}},
      {"2025.01.15.\u00e9\u00e9\u00e9", {2025, 1, 15, 0, 0, 0}},
      {"2025.01.15\n", {2025, 1, 15, 0, 0, 0}},
      {"2025.01.15.232708\n", {2025, 1, 15, 0, 0, 0}},
      {"V2025.01.15", zero},
      {" v2025.01.15", zero},
      {"2025.01", zero},
      {"2025..15", zero},
      {"2025.01.15-rc1", zero},
      {"", zero},
      {std::nullopt, zero},
      {"99999999999999999999.1.1", zero},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_ytdlp_version(c.text), c.expected) << c.text.value_or("<none>");
  }
  EXPECT_EQ(ytdlp_version_text({2025, 1, 15, 23, 27, 8}), "(2025, 1, 15, 23, 27, 8)");
  EXPECT_EQ(ytdlp_version_text({-1, 0, 0, 0, 0, 0}), "(-1, 0, 0, 0, 0, 0)");
}

TEST(ComponentVersions, ComparesYtdlpVersions) {
  struct Case {
    const char* first;
    const char* second;
    int expected;
  };
  // Versions are compared as numbers, so "2025.1.15" equals "2025.01.15". An ignored fourth part
  // and a time of midnight both equal the plain date, and two unreadable texts equal each other.
  const Case cases[] = {
      {"2025.01.15", "2025.01.16", -1},        {"2025.01.15.232708", "2025.01.15", 1},
      {"2024.12.31.235959", "2025.01.01", -1}, {"v2025.01.15", "2025.1.15", 0},
      {"2025.01.15.1", "2025.01.15", 0},       {"2025.01.15.000000", "2025.01.15", 0},
      {"not a version", "2025.01.15", -1},     {"not a version", "", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compare_ytdlp_versions(c.first, c.second), c.expected) << c.first << " vs " << c.second;
  }
}

TEST(ComponentVersions, ParsesDenoVersions) {
  struct Case {
    std::optional<std::string> text;
    DenoVersion expected;
  };
  // The text is split at dots and each part gives its leading digits, or 0 without any.
  // "2.1.4-rc.1" has the parts 2, 1, "4-rc" and 1, hence {2, 1, 4, 1}; "deno 2.1.4" starts with a
  // part that has no leading digit, hence {0, 1, 4}. Only absent or empty text gives an empty
  // list.
  const Case cases[] = {
      {"2.1.4", {2, 1, 4}},
      {"v2.1.4", {2, 1, 4}},
      {"V2.1.4", {2, 1, 4}},
      {"  v2.1.4\n", {2, 1, 4}},
      {"2.1", {2, 1}},
      {"2.1.4-rc.1", {2, 1, 4, 1}},
      {"1.46.3+abc", {1, 46, 3}},
      {"2..4", {2, 0, 4}},
      {"2.x.4", {2, 0, 4}},
      {"deno 2.1.4", {0, 1, 4}},
      {"v", {0}},
      {"   ", {0}},
      {"", {}},
      {std::nullopt, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_deno_version(c.text), c.expected) << c.text.value_or("<none>");
  }
}

TEST(ComponentVersions, OnlySafeVersionTextsPassTheGate) {
  for (const char* good : {"2025.01.15", "v2.1.4", "1.46.3+abc", "2.1.4-rc.1"}) {
    EXPECT_TRUE(is_safe_version_text(good)) << good;
  }
  // The whole text has to fit, so a line break at the end is enough to refuse it. Slashes, blanks,
  // query characters and bytes outside ASCII are refused too, as is anything longer than 64
  // characters.
  for (const std::string bad :
       {std::string(), std::string("../../etc"), std::string("2025/01"), std::string("a b"),
        std::string("v2\n"), std::string("x?y=1"), std::string(65, '1'), std::string("2025.01.15\xC2\xA0")}) {
    EXPECT_FALSE(is_safe_version_text(bad)) << bad;
  }
  EXPECT_TRUE(is_safe_version_text(std::string(64, '1')));
}

TEST(YtdlpRuntime, ReadsAndRecordsTheChannel) {
  TempAppData app;
  namespace rt = ytdlp_runtime;
  EXPECT_EQ(rt::get_installed_channel(), "stable");
  vt::test::capture_printed_lines();
  EXPECT_TRUE(rt::set_channel("stable"));  // no tool folder yet: the write fails, quietly true
  EXPECT_NE(vt::test::take_printed_lines().find("Error saving yt-dlp channel: "), std::string::npos);
  EXPECT_FALSE(fs::exists(rt::get_ytdlp_dir()));

  fs::create_directories(rt::get_ytdlp_dir());
  EXPECT_TRUE(rt::set_channel("nightly"));
  EXPECT_EQ(vt::test::read_file(rt::get_channel_file_path()), "nightly");
  EXPECT_EQ(rt::get_installed_channel(), "nightly");
  // The names are matched exactly, letter case included, and a refused name must leave the stored
  // channel alone.
  for (const char* bad : {"Nightly", "beta", ""}) {
    EXPECT_FALSE(rt::set_channel(bad)) << bad;
  }
  EXPECT_EQ(vt::test::read_file(rt::get_channel_file_path()), "nightly");
  // A stored text that names no known channel reads as "stable", so a damaged file does not stop
  // the program from having a channel.
  for (const char* stored : {"Nightly", "", "other"}) {
    std::ofstream(rt::get_channel_file_path()) << stored;
    EXPECT_EQ(rt::get_installed_channel(), "stable") << stored;
  }
  std::ofstream(rt::get_channel_file_path()) << "nightly\n";
  EXPECT_EQ(rt::get_installed_channel(), "nightly");

  // No version file and an empty one are told apart, and neither says whether the tool is
  // installed: that depends on a regular file at its path, so the folder made below does not
  // count.
  EXPECT_EQ(rt::get_installed_version(), std::nullopt);
  std::ofstream(rt::get_version_file_path()) << "";
  EXPECT_EQ(rt::get_installed_version(), "");
  EXPECT_FALSE(rt::is_installed());
  fs::create_directory(rt::get_ytdlp_path());
  EXPECT_FALSE(rt::is_installed());
}

TEST(YtdlpRuntime, HandsDenoToYtdlpByArgumentAndPath) {
  TempAppData app;
  namespace rt = ytdlp_runtime;
  rt::Environment env{{"PATH", "/usr/bin::/bin:"}};
  EXPECT_TRUE(rt::get_js_runtime_args().empty());
  // Without Deno the call reports false and leaves PATH exactly as it was, empty entries included.
  EXPECT_FALSE(rt::ensure_js_runtime_on_path(&env));
  EXPECT_EQ(env["PATH"], "/usr/bin::/bin:");

  const fs::path folder = app.root() / "with space" / "tools";
  // Moves the tool folder to a path with a blank. The argument is one element of a list and not
  // shell text, so the blank needs no quoting.
  vt::test::ScopedEnv appdata("APPDATA", folder.string());
  fs::create_directories(rt::get_ytdlp_dir());
  std::ofstream(deno_runtime::get_path()) << "#!/bin/sh\n";
  const std::string deno_dir = rt::get_ytdlp_dir().string();
  EXPECT_EQ(rt::get_js_runtime_args(),
            (std::vector<std::string>{"--js-runtimes", "deno:" + deno_runtime::get_path().string()}));

  EXPECT_TRUE(rt::ensure_js_runtime_on_path(&env));
  // The folder goes to the front. The empty entries of "/usr/bin::/bin:" are dropped, which
  // matters because an empty entry in PATH means the current folder.
  EXPECT_EQ(env["PATH"], deno_dir + ":/usr/bin:/bin");
  // Three spellings of the same folder: a closing slash, a "." step, and a step up and back down.
  // Each counts as already present, so PATH stays as it is and gains no second entry.
  for (const std::string& present : {deno_dir + "/", deno_dir + "/./", deno_dir + "/../yt-dlp"}) {
    rt::Environment again{{"PATH", "/bin:" + present}};
    EXPECT_TRUE(rt::ensure_js_runtime_on_path(&again));
    EXPECT_EQ(again["PATH"], "/bin:" + present);
  }
  rt::Environment empty;
  EXPECT_TRUE(rt::ensure_js_runtime_on_path(&empty));
  // With no PATH to begin with, the result is the folder alone, without a colon that would add an
  // empty entry.
  EXPECT_EQ(empty["PATH"], deno_dir);

  // The call without an argument changes the process's own PATH, so the variable is scoped here.
  // Calling it twice must not add the folder again.
  vt::test::ScopedEnv path("PATH", std::string("/usr/bin:/bin"));
  EXPECT_TRUE(rt::ensure_js_runtime_on_path());
  EXPECT_EQ(std::string(std::getenv("PATH")), deno_dir + ":/usr/bin:/bin");
  EXPECT_TRUE(rt::ensure_js_runtime_on_path());
  EXPECT_EQ(std::string(std::getenv("PATH")), deno_dir + ":/usr/bin:/bin");
}

TEST(DenoRuntime, KnowsItsPathInstallationAndVersion) {
  TempAppData app;
  EXPECT_EQ(deno_runtime::get_path(), app.app_data_dir() / "yt-dlp" / "deno");
  EXPECT_FALSE(deno_runtime::is_installed());
  EXPECT_EQ(deno_runtime::get_installed_version(), std::nullopt);
  vt::test::capture_printed_lines();
  // Returns nothing, so the printed line is the only sign that the version was not saved.
  deno_runtime::save_version("v2.1.4");
  EXPECT_NE(vt::test::take_printed_lines().find("Error saving deno version: "), std::string::npos);
  EXPECT_FALSE(fs::exists(app.app_data_dir() / "yt-dlp"));

  fs::create_directories(component_directory());
  deno_runtime::save_version("v2.1.4");
  EXPECT_EQ(deno_runtime::get_installed_version(), "v2.1.4");
  // One byte is enough, since being installed means that the file is there and not that it runs.
  std::ofstream(deno_runtime::get_path()) << "x";
  EXPECT_TRUE(deno_runtime::is_installed());
}

TEST(ComponentInstallation, ReadsPublishedChecksumsAndCutsTexts) {
  const std::string a(64, 'a');
  const std::string b(64, 'B');
  // Covers both forms of a checksum line, two blanks or a blank and "*" before the name, along
  // with a carriage return at the end and a line that fits neither form. The capital digits of the
  // second sum are returned in small letters.
  const std::string sums = a + "  yt-dlp.exe\n" + b + " *yt-dlp_linux\r\nbroken line\n";
  EXPECT_EQ(published_checksum(sums, "yt-dlp_linux"), std::string(64, 'b'));
  EXPECT_EQ(published_checksum(sums, "yt-dlp.exe"), a);
  // "yt-dlp" begins both listed names, so this fails if names are matched by prefix instead of
  // whole.
  EXPECT_EQ(published_checksum(sums, "yt-dlp"), std::nullopt);
  // Counts characters and not bytes: the result is two characters but three bytes, and cutting
  // after two bytes would split the accented letter.
  EXPECT_EQ(first_characters("h\xC3\xA9llo", 2), "h\xC3\xA9");
  EXPECT_EQ(first_characters(std::string(150, 'x'), 100), std::string(100, 'x'));
  EXPECT_EQ(first_characters("", 100), "");
  vt::services::Sha256 hash;
  hash.update("ab");
  hash.update("c");
  // The well-known SHA-256 test value for "abc". Feeding it in two pieces shows that the digest
  // does not depend on how the input is divided.
  EXPECT_EQ(hash.hex_digest(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
