// SPDX-License-Identifier: MIT
#include "platform/registry_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "base/errors.h"
#include "support/held_flock.h"
#include "support/rewrite_watch.h"
#include "support/root_rights.h"
#include "support/stranger.h"
#include "support/temp_env.h"

using vt::platform::RegistryHive;
using vt::platform::RegistryStore;
using vt::platform::RegistryType;
using vt::platform::RegistryValue;
using vt::platform::WriteStep;
namespace fs = std::filesystem;

namespace {

// Tests the registry emulation that keeps each hive as a JSON file in a settings folder: typed
// values go in by key and name and have to come back unchanged. A write reads the hive under a
// lock file, builds a temporary file, syncs it and renames it over the old one, and the tests stop
// that path at its steps with a hook, a SIGKILL or a held lock. Others plant broken JSON, links,
// FIFOs or folders of another user. Nothing is cached between calls, so several stores on one
// folder see each other's changes.
constexpr std::string_view KEY = "Software\\Vellumtide";

// Gives a test a temporary home and a store on the default folder. That folder does not exist
// until the first write, so tests that plant files in it create it themselves.
class RegistryStoreTest : public ::testing::Test {
 protected:
  vt::test::TempAppData app_;
  RegistryStore store_;  // made after the environment points into the temporary home

  [[nodiscard]] fs::path hive() const { return store_.hive_file(RegistryHive::CurrentUser); }

  /// Names of the files in the settings folder that are left over from a write.
  [[nodiscard]] std::vector<std::string> temp_files() const {
    // The iterator throws when the folder is missing, so call this only after something was
    // written or the folder was created.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(store_.folder())) {
      const std::string name = entry.path().filename().string();
      if (name.find(".tmp-") != std::string::npos) names.push_back(name);
    }
    return names;
  }
};

// Values at the edges of their types: a NUL inside a text (6 + 1 + 5 = 12 bytes, so the length is
// passed explicitly), the largest 32-bit and 64-bit numbers, a number with no data, an empty
// string in the middle of a list, bytes that are not UTF-8, and a none with and without data.
std::vector<RegistryValue> every_type() {
  return {
      RegistryValue::make_text("plain"),
      RegistryValue::make_text(std::string("before\0after", 12)),
      RegistryValue::make_expand_text("%USERPROFILE%\\Videos"),
      RegistryValue::make_dword(4294967295U),
      RegistryValue::make_empty_number(RegistryType::Dword),
      RegistryValue::make_qword(18446744073709551615ULL),
      RegistryValue::make_multi_text({"one", "", "three"}),
      RegistryValue::make_binary(std::string("\x00\xff\x10", 3)),
      RegistryValue::make_none(),
      RegistryValue::make_none("42"),
  };
}

}  // namespace

TEST_F(RegistryStoreTest, FolderFollowsTheEnvironment) {
  EXPECT_EQ(store_.folder(), app_.home() / ".config" / "Vellumtide");
  EXPECT_EQ(hive().filename(), "HKEY_CURRENT_USER.json");
  {
    // The first variable is cleared so that XDG_CONFIG_HOME gets to decide the folder.
    vt::test::ScopedEnv moved("VELLUMTIDE_CONFIG_DIR", std::nullopt);
    vt::test::ScopedEnv xdg("XDG_CONFIG_HOME", (app_.root() / "xdg").string());
    EXPECT_EQ(RegistryStore::default_folder(), app_.root() / "xdg" / "Vellumtide");
    // A relative path is ignored, as the XDG base directory rules ask, and the folder falls back
    // to .config in the home.
    vt::test::ScopedEnv relative("XDG_CONFIG_HOME", "not/absolute");
    EXPECT_EQ(RegistryStore::default_folder(), app_.home() / ".config" / "Vellumtide");
  }
}

TEST_F(RegistryStoreTest, EveryValueTypeComesBackAsStored) {
  const auto values = every_type();
  for (size_t i = 0; i < values.size(); ++i) {
    store_.set_value(RegistryHive::CurrentUser, KEY, "v" + std::to_string(i), values[i]);
  }
  // A fresh store reads the file afresh: nothing is held in memory between calls.
  const RegistryStore reader(store_.folder());
  for (size_t i = 0; i < values.size(); ++i) {
    const auto read = reader.query_value(RegistryHive::CurrentUser, KEY, "v" + std::to_string(i));
    // Stops here when the value is missing, since the next line dereferences the optional.
    ASSERT_TRUE(read.has_value()) << i;
    EXPECT_EQ(*read, values[i]) << "value " << i << " of type " << to_string(values[i].type);
  }
}

TEST_F(RegistryStoreTest, ReadingNeverCreatesAnything) {
  EXPECT_FALSE(store_.key_exists(RegistryHive::CurrentUser, KEY));
  EXPECT_EQ(store_.query_value(RegistryHive::CurrentUser, KEY, "Language"), std::nullopt);
  EXPECT_TRUE(store_.value_names(RegistryHive::CurrentUser, KEY).empty());
  // Not even the folder is made by the three reads above.
  EXPECT_FALSE(fs::exists(store_.folder()));
}

TEST_F(RegistryStoreTest, FilesArePrivateAndKeysAndNamesIgnoreCase) {
  store_.set_value(RegistryHive::CurrentUser, KEY, "PlayerVolume", RegistryValue::make_dword(70));
  // Another letter case and a trailing backslash still reach the same key and value, so this
  // overwrites 70 with 80 and adds no second name.
  store_.set_value(RegistryHive::CurrentUser, "software\\VELLUMTIDE\\", "playervolume",
                   RegistryValue::make_dword(80));
  EXPECT_EQ(fs::status(hive()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(store_.folder()).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(store_.value_names(RegistryHive::CurrentUser, KEY), std::vector<std::string>{"PlayerVolume"})
      << "the first spelling is kept";
  EXPECT_EQ(store_.query_value(RegistryHive::CurrentUser, KEY, "PLAYERVOLUME")->number, 80U);
}

TEST_F(RegistryStoreTest, HivesAndSubkeysAreSeparate) {
  const std::string clients = "SOFTWARE\\Clients\\StartMenuInternet";
  store_.set_value(RegistryHive::LocalMachine, clients + "\\Firefox\\shell\\open\\command", "",
                   RegistryValue::make_text("firefox"));
  store_.create_key(RegistryHive::LocalMachine, clients + "\\Chromium");
  // The lower-case firefox joins the Firefox key that already exists, so it adds no entry to the
  // listing below.
  store_.create_key(RegistryHive::LocalMachine, clients + "\\firefox\\Capabilities");
  // Only direct children are listed, in name order: Chromium was made after Firefox but comes
  // first, and the deeper shell and Capabilities keys do not appear.
  EXPECT_EQ(store_.subkey_names(RegistryHive::LocalMachine, clients),
            (std::vector<std::string>{"Chromium", "Firefox"}));
  EXPECT_TRUE(store_.key_exists(RegistryHive::LocalMachine, clients + "\\Firefox\\shell"))
      << "a key exists when a key below it does";
  EXPECT_EQ(
      store_.query_value(RegistryHive::LocalMachine, clients + "\\Firefox\\shell\\open\\command", "")->text,
      "firefox")
      << "the unnamed default value";
  // Same path, other hive: what was written to LocalMachine does not show in CurrentUser.
  EXPECT_FALSE(store_.key_exists(RegistryHive::CurrentUser, clients));
  EXPECT_TRUE(fs::exists(store_.hive_file(RegistryHive::LocalMachine)));
}

TEST_F(RegistryStoreTest, RejectsWhatTheRegistryCannotHold) {
  // 4294967296 is one more than a 32-bit number can hold. It is made as a qword and then
  // relabelled, which gives a Dword that is out of range.
  RegistryValue too_big = RegistryValue::make_qword(4294967296ULL);
  too_big.type = RegistryType::Dword;
  EXPECT_THROW(store_.set_value(RegistryHive::CurrentUser, KEY, "X", too_big), vt::Error);
  // A path that is only a separator names no key.
  EXPECT_THROW(store_.set_value(RegistryHive::CurrentUser, "\\", "X", RegistryValue::make_dword(1)),
               vt::Error);
  // Both refusals come before the disk is touched, so no hive file appears.
  EXPECT_FALSE(fs::exists(hive()));
}

TEST_F(RegistryStoreTest, AFailedWriteLeavesThePreviousFileWhole) {
  store_.set_value(RegistryHive::CurrentUser, KEY, "Language", RegistryValue::make_text("fr"));
  // With a second value in the hive, a failed write that lost its neighbours would show, not just
  // one that lost the value being changed.
  store_.set_value(RegistryHive::CurrentUser, KEY, "PlayerVolume", RegistryValue::make_dword(70));
  const std::string before = vt::test::read_file(hive());

  for (WriteStep failing :
       {WriteStep::CreateTemp, WriteStep::WriteData, WriteStep::SyncFile, WriteStep::Rename}) {
    // The hook is asked before a step and makes it fail by returning false. One store per failing
    // step covers the write from creating the temporary file to the rename.
    const RegistryStore broken(store_.folder(), [failing](WriteStep step) { return step != failing; });
    EXPECT_THROW(
        broken.set_value(RegistryHive::CurrentUser, KEY, "PlayerVolume", RegistryValue::make_dword(99)),
        vt::Error)
        << static_cast<int>(failing);
    // The raw bytes are compared, so a hive rewritten with equal values in another form would fail
    // too.
    EXPECT_EQ(vt::test::read_file(hive()), before) << static_cast<int>(failing);
    EXPECT_TRUE(temp_files().empty()) << "a failed write cleans up after itself";
  }
  EXPECT_EQ(store_.query_value(RegistryHive::CurrentUser, KEY, "PlayerVolume")->number, 70U);
  EXPECT_EQ(store_.query_value(RegistryHive::CurrentUser, KEY, "Language")->text, "fr");
}

TEST_F(RegistryStoreTest, ACrashBetweenWriteAndRenameLosesNothing) {
  store_.set_value(RegistryHive::CurrentUser, KEY, "Language", RegistryValue::make_text("fr"));
  store_.set_value(RegistryHive::CurrentUser, KEY, "PlayerVolume", RegistryValue::make_dword(70));
  const std::string before = vt::test::read_file(hive());

  // The writer process dies after its new hive is written and synced, just before the rename.
  const RegistryStore dying(store_.folder(), [](WriteStep step) {
    // SIGKILL cannot be caught, so no destructor or clean-up code runs, as in a real crash.
    if (step == WriteStep::Rename) std::raise(SIGKILL);
    return true;
  });
  // EXPECT_EXIT runs the write in a child process. The test itself survives, and what the child
  // did to the files stays visible below.
  EXPECT_EXIT(dying.set_value(RegistryHive::CurrentUser, KEY, "PlayerVolume", RegistryValue::make_dword(5)),
              ::testing::KilledBySignal(SIGKILL), "");

  ASSERT_EQ(temp_files().size(), 1U) << "the dead writer's temporary file is left behind";
  EXPECT_EQ(vt::test::read_file(hive()), before) << "the old file stays whole";
  EXPECT_EQ(store_.query_value(RegistryHive::CurrentUser, KEY, "PlayerVolume")->number, 70U);
  EXPECT_EQ(store_.query_value(RegistryHive::CurrentUser, KEY, "Language")->text, "fr");

  // The next writer clears the leftover and carries on from the old contents.
  store_.set_value(RegistryHive::CurrentUser, KEY, "PlayerVolume", RegistryValue::make_dword(6));
  EXPECT_TRUE(temp_files().empty());
  EXPECT_EQ(store_.query_value(RegistryHive::CurrentUser, KEY, "PlayerVolume")->number, 6U);
  EXPECT_EQ(store_.query_value(RegistryHive::CurrentUser, KEY, "Language")->text, "fr");
}

// One change of several values (the player's preferences, saved together) is one rewrite of the
// hive: one rename and the two syncs of file and folder, not one of each per value. A rewrite
// that would store what is stored already is none at all; one cut short keeps the old file whole.
TEST_F(RegistryStoreTest, SeveralValuesAreOneRewriteThatLandsWholeOrNotAtAll) {
  vt::test::RewriteWatch watch;
  // The hook sits on this store alone, so reading back through store_ adds nothing to the counts.
  const RegistryStore counted(store_.folder(), watch.hook());
  std::vector<std::pair<std::string, RegistryValue>> values = {
      {"PlayerVolume", RegistryValue::make_dword(90)},
      {"PlayerAutoplayYT", RegistryValue::make_dword(0)},
      {"PlayerAutoplayApp", RegistryValue::make_dword(1)},
      {"PlayerRepeatMode", RegistryValue::make_text("all")},
      {"PlayerSeekShort", RegistryValue::make_dword(10)},
      {"PlayerSeekLong", RegistryValue::make_dword(60)},
  };
  counted.set_values(RegistryHive::CurrentUser, KEY, values);
  EXPECT_EQ(watch.renames(), 1);
  EXPECT_EQ(watch.fsyncs(), 2);
  for (const auto& [name, value] : values)
    EXPECT_EQ(store_.query_value(RegistryHive::CurrentUser, KEY, name), value) << name;

  counted.set_values(RegistryHive::CurrentUser, KEY, values);
  // Another spelling of a stored name with the number it already has counts as no change either.
  counted.set_value(RegistryHive::CurrentUser, KEY, "playervolume", RegistryValue::make_dword(90));
  EXPECT_EQ(watch.renames(), 1) << "nothing changed, nothing written";

  // A later value of a name wins over an earlier one of the same write.
  counted.set_values(
      RegistryHive::CurrentUser, KEY,
      {{"PlayerVolume", RegistryValue::make_dword(5)}, {"PLAYERVOLUME", RegistryValue::make_dword(6)}});
  // The counts add up over the test: 1 from the first write, none from the repeats, 1 more for
  // these two entries together.
  EXPECT_EQ(watch.renames(), 2);
  EXPECT_EQ(store_.query_value(RegistryHive::CurrentUser, KEY, "PlayerVolume")->number, 6U);
  const std::string before = vt::test::read_file(hive());

  // A value the registry cannot hold stops the whole write before anything is written.
  RegistryValue too_big = RegistryValue::make_qword(4294967296ULL);
  too_big.type = RegistryType::Dword;
  // The valid value comes first in the list, so storing values one by one would have let
  // PlayerSeekShort = 20 through before the bad one was met.
  EXPECT_THROW(
      counted.set_values(RegistryHive::CurrentUser, KEY,
                         {{"PlayerSeekShort", RegistryValue::make_dword(20)}, {"PlayerSeekLong", too_big}}),
      vt::Error);
  EXPECT_EQ(vt::test::read_file(hive()), before);

  // The writer dies just before its rename: none of the new values, the old file whole.
  const RegistryStore dying(store_.folder(), [](WriteStep step) {
    if (step == WriteStep::Rename) std::raise(SIGKILL);
    return true;
  });
  EXPECT_EXIT(dying.set_values(RegistryHive::CurrentUser, KEY,
                               {{"PlayerVolume", RegistryValue::make_dword(1)},
                                {"PlayerRepeatMode", RegistryValue::make_text("one")}}),
              ::testing::KilledBySignal(SIGKILL), "");
  EXPECT_EQ(vt::test::read_file(hive()), before);
}

TEST_F(RegistryStoreTest, ConcurrentWritersLoseNoChange) {
  // The GUI thread and the shutdown thread both write; each change must survive the other's.
  constexpr int PER_THREAD = 20;
  // Atomic because both threads may count a failure at the same moment.
  std::atomic<int> failures{0};
  auto writer = [&](const std::string& prefix) {
    const RegistryStore own(store_.folder());  // a separate store: the lock is on the file
    for (int i = 0; i < PER_THREAD; ++i) {
      // An exception that leaves a thread function ends the whole program, so failures are counted
      // here and checked after the joins.
      try {
        own.set_value(RegistryHive::CurrentUser, KEY, prefix + std::to_string(i),
                      RegistryValue::make_dword(static_cast<std::uint32_t>(i)));
      } catch (...) {
        ++failures;
      }
    }
  };
  std::thread a(writer, "A");
  std::thread b(writer, "B");
  a.join();
  b.join();
  EXPECT_EQ(failures.load(), 0);
  // The names are A0 to A19 and B0 to B19, 40 in all. Two writers that read the same old hive and
  // each wrote their own version would leave fewer.
  EXPECT_EQ(store_.value_names(RegistryHive::CurrentUser, KEY).size(), 2U * PER_THREAD);
}

TEST_F(RegistryStoreTest, AWriteThatMayNotWaitLeavesTheHiveAloneWhileAnotherWriterHoldsTheLock) {
  store_.set_value(RegistryHive::CurrentUser, KEY, "PlayerVolume", RegistryValue::make_dword(70));
  const std::string before = vt::test::read_file(hive());
  const std::vector<std::pair<std::string, RegistryValue>> louder = {
      {"PlayerVolume", RegistryValue::make_dword(75)}};
  RegistryValue too_big = RegistryValue::make_qword(4294967296ULL);
  too_big.type = RegistryType::Dword;
  {
    // Stands in for another writer. The lock is held until the end of this block, so the calls
    // inside meet a busy lock and the ones after it a free one.
    vt::test::HeldFlock held(store_.lock_file(RegistryHive::CurrentUser));
    ASSERT_TRUE(held.ok()) << held.error();
    // A busy lock is reported as false and not as an exception, and the caller's values are not
    // stored later.
    EXPECT_FALSE(store_.try_set_values(RegistryHive::CurrentUser, KEY, louder));
    EXPECT_EQ(vt::test::read_file(hive()), before);
    // What the store cannot hold is refused as `set_values` refuses it, lock or no lock.
    EXPECT_THROW((void)store_.try_set_values(RegistryHive::CurrentUser, KEY, {{"X", too_big}}), vt::Error);
  }
  EXPECT_TRUE(store_.try_set_values(RegistryHive::CurrentUser, KEY, louder));
  EXPECT_EQ(store_.query_value(RegistryHive::CurrentUser, KEY, "PlayerVolume")->number, 75U);
}

TEST_F(RegistryStoreTest, AnUnreadableHiveIsKeptAsideWhenReplaced) {
  fs::create_directories(store_.folder());
  { std::ofstream(hive()) << "{ not json"; }
  // Reading does not pass a broken hive off as an empty one; it throws, and the file stays until a
  // write replaces it.
  EXPECT_THROW((void)store_.query_value(RegistryHive::CurrentUser, KEY, "Language"), vt::Error);

  store_.set_value(RegistryHive::CurrentUser, KEY, "Language", RegistryValue::make_text("en"));
  EXPECT_EQ(store_.query_value(RegistryHive::CurrentUser, KEY, "Language")->text, "en");
  int copies = 0;
  for (const auto& entry : fs::directory_iterator(store_.folder())) {
    if (entry.path().filename().string().rfind("HKEY_CURRENT_USER.json.unreadable-", 0) == 0) {
      ++copies;
      // The copy holds the old bytes unchanged, so the settings can still be recovered by hand.
      EXPECT_EQ(vt::test::read_file(entry.path()), "{ not json");
    }
  }
  EXPECT_EQ(copies, 1);
}

TEST_F(RegistryStoreTest, EntriesOfUnknownShapeReadAsMissingAndSurviveWrites) {
  fs::create_directories(store_.folder());
  // One entry has a type the store does not know, the other a REG_DWORD one past the 32-bit limit.
  const std::string text = R"({"format":1,"keys":{"Software\\Vellumtide":{)"
                           R"("Odd":{"type":"REG_LINK","data":"x"},)"
                           R"("Big":{"type":"REG_DWORD","data":4294967296}}}})";
  { std::ofstream(hive()) << text; }
  EXPECT_EQ(store_.query_value(RegistryHive::CurrentUser, KEY, "Odd"), std::nullopt);
  EXPECT_EQ(store_.query_value(RegistryHive::CurrentUser, KEY, "Big"), std::nullopt);
  store_.set_value(RegistryHive::CurrentUser, KEY, "New", RegistryValue::make_dword(1));
  // Both odd entries are still listed after the write, although they cannot be read as values. A
  // rewrite that kept only what it understands would have dropped them.
  EXPECT_EQ(store_.value_names(RegistryHive::CurrentUser, KEY),
            (std::vector<std::string>{"Big", "New", "Odd"}));
}

namespace {

// Builds a hive by plain joining, with no JSON escaping. That lets a test put a raw invalid byte
// into a value, but arguments with quotes or backslashes would break the JSON.
std::string hive_text(const std::string& language, const std::string& folder) {
  return R"({"format":1,"keys":{"Software\\Vellumtide":{"Language":{"type":"REG_SZ","data":")" + language +
         R"("},"DownloadPath":{"type":"REG_SZ","data":")" + folder + R"("}}}})";
}

// Uses lstat, so for a link this is the mode of the link itself. The mask 07777 keeps the set-id
// and sticky bits along with the permissions.
mode_t stored_mode(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

}  // namespace

TEST_F(RegistryStoreTest, TheSettingsFolderIsPrivateNarrowedWhenOursAndRefusedOtherwise) {
  // A new folder is made 0700.
  const auto value = RegistryValue::make_text("en");
  store_.set_value(RegistryHive::CurrentUser, KEY, "Language", value);
  EXPECT_EQ(stored_mode(store_.folder()), 0700u);

  // Our own folder that others could write into is narrowed, on reads and on writes.
  fs::permissions(store_.folder(), fs::perms::all);
  EXPECT_EQ(store_.query_value(RegistryHive::CurrentUser, KEY, "Language"), value);
  EXPECT_EQ(stored_mode(store_.folder()), 0700u);

  // Another user's folder, and a link in place of the folder, are refused.
  vt::test::TempDir elsewhere("vt-elsewhere");
  // The paths are passed in because the cases are planted outside store_'s folder, which stays in
  // order.
  const struct {
    const char* name;
    bool another_user;
    std::function<void(const fs::path&)> spoil;
  } cases[] = {
      {"another user's folder", true,
       [](const fs::path& dir) {
         fs::create_directories(dir);
         ASSERT_EQ(::chown(dir.c_str(), vt::test::stranger_uid(), ::getegid()), 0);
       }},
      {"a link", false, [&](const fs::path& dir) { fs::create_directory_symlink(elsewhere.path(), dir); }},
  };
  vt::test::CasesLeftOut left_out;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.name);
    if (c.another_user && !left_out.runs(c.name, vt::test::RootRight::GiveToAnotherUser)) continue;
    // A path per case, planted-0 and planted-1, so nothing has to be cleared between them.
    const fs::path dir = app_.root() / ("planted-" + std::to_string(i));
    c.spoil(dir);
    // Taken after the planting, so the comparison at the end shows only what the store did.
    const mode_t before = stored_mode(dir);
    // Building a store on such a folder does not fail; the refusal comes when it is first used.
    RegistryStore store(dir);
    EXPECT_THROW(store.set_value(RegistryHive::CurrentUser, KEY, "Language", value), vt::Error);
    EXPECT_THROW((void)store.query_value(RegistryHive::CurrentUser, KEY, "Language"), vt::Error);
    EXPECT_TRUE(fs::is_empty(dir));
    // For the link case this shows that nothing was written through to its target.
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));
    EXPECT_EQ(stored_mode(dir), before) << "what is not ours is left alone";
  }
  if (left_out.any()) GTEST_SKIP() << left_out.reason();
}

TEST_F(RegistryStoreTest, EveryUnreadableHiveIsKeptUnderANameOfItsOwn) {
  // Copies made within one second share their stamp. A file stands at the name of every stamp
  // this test can reach, as a copy made earlier in the same second would: each new copy takes a
  // name beside them, and neither they nor the copies before it are replaced.
  fs::create_directories(store_.folder());
  const std::string prefix = "HKEY_CURRENT_USER.json.unreadable-";
  const auto now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  // Fills the stamps from now to now + 59, so for the next minute a new copy finds its plain name
  // taken.
  for (auto stamp = now; stamp < now + 60; ++stamp) {
    std::ofstream(store_.folder() / (prefix + std::to_string(stamp))) << "an earlier copy";
  }
  // A multiset, because the same broken bytes occur twice and both copies have to be kept.
  const std::multiset<std::string> unreadable = {"{ not json", "[1, 2", "{ not json"};
  for (const std::string& bytes : unreadable) {
    { std::ofstream(hive()) << bytes; }
    // The write sets the broken hive aside and leaves a good one, which the next round overwrites
    // with broken bytes again.
    store_.set_value(RegistryHive::CurrentUser, KEY, "Language", RegistryValue::make_text("en"));
  }
  int earlier = 0;
  std::multiset<std::string> kept;
  for (const auto& entry : fs::directory_iterator(store_.folder())) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) != 0) continue;
    const std::string contents = vt::test::read_file(entry.path());
    if (contents == "an earlier copy") {
      ++earlier;
      continue;
    }
    kept.insert(contents);
    // The stamp, then the number that made the name free: the copy sorts beside the stamp's.
    const std::string rest = name.substr(prefix.size());
    // What follows the prefix is the stamp, a dash and a number, for example 1700000000-1: digits
    // and dashes only, and at least one dash.
    EXPECT_EQ(rest.find_first_not_of("0123456789-"), std::string::npos) << name;
    EXPECT_NE(rest.find('-'), std::string::npos) << name << " stands at a stamp's own name";
    EXPECT_EQ(stored_mode(entry.path()), 0600u) << name;
  }
  // All 60 planted files still hold their own text, so no copy was written over one of them.
  EXPECT_EQ(earlier, 60);
  EXPECT_EQ(kept, unreadable);
  EXPECT_EQ(store_.query_value(RegistryHive::CurrentUser, KEY, "Language")->text, "en");
  EXPECT_TRUE(temp_files().empty());
}

TEST_F(RegistryStoreTest, LinksPlantedAtTheLockOrTheKeptCopyAreNeverFollowed) {
  vt::test::TempDir elsewhere("vt-elsewhere");
  const fs::path victim = elsewhere.write_file("victim", "precious");
  fs::create_directories(store_.folder());

  // A lock that is a link (here to a file it would create) stops the write.
  const fs::path lock = store_.folder() / "HKEY_CURRENT_USER.lock";
  // The target does not exist. Opening the lock with creation through the link would make it,
  // which the check below would notice.
  fs::create_symlink(elsewhere.path() / "created-through-the-lock", lock);
  EXPECT_THROW(store_.set_value(RegistryHive::CurrentUser, KEY, "Language", RegistryValue::make_text("en")),
               vt::Error);
  EXPECT_FALSE(fs::exists(elsewhere.path() / "created-through-the-lock"));
  // The planted lock has to go, or the write in the second half would stop at it before reaching
  // the copy.
  fs::remove(lock);

  // The copy of an unreadable hive takes a name beside a link at its name, neither writing
  // through the link nor replacing it.
  { std::ofstream(hive()) << "{ not json"; }
  const auto now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  // Links stand at the stamps from now to now + 4, which gives the write five seconds to run into
  // one.
  for (auto stamp = now; stamp < now + 5; ++stamp) {
    fs::create_symlink(victim, hive().string() + ".unreadable-" + std::to_string(stamp));
  }
  store_.set_value(RegistryHive::CurrentUser, KEY, "Language", RegistryValue::make_text("en"));
  EXPECT_EQ(vt::test::read_file(victim), "precious");
  int copies = 0;
  for (const auto& entry : fs::directory_iterator(store_.folder())) {
    if (entry.path().filename().string().find(".unreadable-") == std::string::npos) continue;
    // Skips the planted links. symlink_status looks at the entry itself, where a plain status
    // would follow the link and report a regular file.
    if (fs::is_symlink(entry.symlink_status())) continue;
    ++copies;
    EXPECT_EQ(vt::test::read_file(entry.path()), "{ not json");
    EXPECT_EQ(stored_mode(entry.path()), 0600u);
  }
  EXPECT_EQ(copies, 1);
  for (auto stamp = now; stamp < now + 5; ++stamp) {
    // The links are still in place and still point at the victim, so none was replaced by a copy.
    EXPECT_EQ(fs::read_symlink(hive().string() + ".unreadable-" + std::to_string(stamp)), victim);
  }
}

TEST_F(RegistryStoreTest, AFifoADeviceOrALinkAsTheHiveFailsAtOnce) {
  fs::create_directories(store_.folder());
  const std::vector<std::function<void()>> plants = {
      [&] { ASSERT_EQ(::mkfifo(hive().c_str(), 0600), 0); },
      [&] { fs::create_symlink("/dev/zero", hive()); },
      [&] { fs::create_symlink(app_.root() / "settings-elsewhere.json", hive()); },
  };
  for (std::size_t i = 0; i < plants.size(); ++i) {
    SCOPED_TRACE(i);
    // Removes the previous plant; on a link it takes away the link and not /dev/zero. In the first
    // round nothing is there, which remove accepts.
    fs::remove(hive());
    plants[i]();
    // Neither hangs on the FIFO nor reads /dev/zero without end.
    EXPECT_THROW((void)store_.query_value(RegistryHive::CurrentUser, KEY, "Language"), vt::Error);
    // Writing fails as well, unlike with broken JSON, where the old file is kept aside and
    // replaced.
    EXPECT_THROW(store_.set_value(RegistryHive::CurrentUser, KEY, "Language", RegistryValue::make_text("en")),
                 vt::Error);
  }
  // The last link pointed at a file that does not exist, and neither call created it through the
  // link.
  EXPECT_FALSE(fs::exists(app_.root() / "settings-elsewhere.json"));
}

TEST_F(RegistryStoreTest, OneBadByteCostsNoSettingAndDeepJsonIsUnreadable) {
  fs::create_directories(store_.folder());
  { std::ofstream(hive(), std::ios::binary) << hive_text("fr\xFF", "/home/u/Videos"); }
  EXPECT_EQ(store_.query_value(RegistryHive::CurrentUser, KEY, "DownloadPath")->text, "/home/u/Videos");
  // The byte FF cannot occur in UTF-8. It is read as the replacement character U+FFFD, the bytes
  // EF BF BD, while the rest of the text and the other settings stay as they were.
  EXPECT_EQ(store_.query_value(RegistryHive::CurrentUser, KEY, "Language")->text, "fr\xEF\xBF\xBD");
  store_.set_value(RegistryHive::CurrentUser, KEY, "Volume", RegistryValue::make_dword(70));
  // The write kept both older values, so the hive counted as readable; the loop below confirms
  // that no copy was set aside.
  EXPECT_EQ(store_.value_names(RegistryHive::CurrentUser, KEY),
            (std::vector<std::string>{"DownloadPath", "Language", "Volume"}));
  for (const auto& entry : fs::directory_iterator(store_.folder())) {
    EXPECT_EQ(entry.path().filename().string().find(".unreadable-"), std::string::npos);
  }

  // JSON nested 100,000 deep is refused before parsing, as a hive that is not JSON.
  const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
  { std::ofstream(hive(), std::ios::binary) << deep; }
  EXPECT_THROW((void)store_.query_value(RegistryHive::CurrentUser, KEY, "Volume"), vt::Error);
  // Too deep a hive does not block the next write, which replaces it as it would other unreadable
  // contents.
  store_.set_value(RegistryHive::CurrentUser, KEY, "Volume", RegistryValue::make_dword(71));
  EXPECT_EQ(store_.query_value(RegistryHive::CurrentUser, KEY, "Volume")->number, 71u);
}
