// SPDX-License-Identifier: MIT
#include "utils/registry_config.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <limits>
#include <optional>

#include "support/held_flock.h"
#include "support/temp_env.h"

using vt::RegistryConfig;
using vt::platform::RegistryHive;
using vt::platform::RegistryStore;
using vt::platform::RegistryType;
using vt::platform::RegistryValue;
using vt::platform::WriteStep;

namespace {

// The tests reach this key by two routes: directly through a `RegistryStore`, and through a
// `RegistryConfig` that builds the same path from the bare name "Vellumtide". Both must name one
// place, or seeded values would read as missing and every default would seem right.
constexpr std::string_view KEY = "Software\\Vellumtide";
// No row of `read_cases` expects this number, so a fallback to the default can't be mistaken for a
// number read from the store.
constexpr std::int64_t INT_DEFAULT = -99;
// `ReadInt` stops at these two limits instead of wrapping or falling back: the text
// 99999999999999999999 and a qword with all bits set both read as the upper one.
constexpr std::int64_t MAX64 = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t MIN64 = std::numeric_limits<std::int64_t>::min();

/// One stored value and what each reader makes of it; nullopt means "the caller's default".
struct ReadCase {
  const char* what;
  RegistryValue stored;
  // An empty string here differs from nullopt: empty text reads as "", while empty binary counts
  // as no value and gives "DEF".
  std::optional<std::string> read;
  std::optional<std::int64_t> read_int;
  std::optional<bool> read_bool;
};

RegistryValue text(std::string value) { return RegistryValue::make_text(std::move(value)); }

// The rows fix the readers' rules. A text is a number when, blanks around it aside, it is decimal
// digits with at most one sign directly before them: " 42 " is 42, but "- 7", "4.2" and "0x10" are
// not numbers. `ReadBool` takes any number but zero as true, so "2" is true and "00" false, and
// otherwise knows a few words in any case. In the NUL row, the explicit length 6 keeps the bytes
// after the NUL, and the blank stops "\0" from running on into the digits as a longer octal
// escape.
std::vector<ReadCase> read_cases() {
  using std::nullopt;
  return {
      {"plain text", text("hello"), "hello", nullopt, nullopt},
      {"empty text is a value, not a gap", text(""), "", nullopt, nullopt},
      {"blank text", text("   "), "   ", nullopt, nullopt},
      {"digits with blanks around", text(" 42 "), " 42 ", 42, true},
      {"minus sign", text("-7"), "-7", -7, true},
      {"plus sign", text("+8"), "+8", 8, true},
      {"sign apart from digits", text("- 7"), "- 7", nullopt, nullopt},
      {"two zeros", text("00"), "00", 0, false},
      {"digit 2", text("2"), "2", 2, true},
      {"fraction", text("4.2"), "4.2", nullopt, nullopt},
      {"hexadecimal", text("0x10"), "0x10", nullopt, nullopt},
      {"exponent", text("1e3"), "1e3", nullopt, nullopt},
      {"yes in capitals", text("YES"), "YES", nullopt, true},
      {"true mixed case", text("True"), "True", nullopt, true},
      {"on with blanks", text("on  "), "on  ", nullopt, true},
      {"off", text("Off"), "Off", nullopt, false},
      {"false mixed case", text("FaLsE"), "FaLsE", nullopt, false},
      {"no", text(" no\t"), " no\t", nullopt, false},
      {"neither word nor number", text("maybe"), "maybe", nullopt, nullopt},
      {"enabled is not a yes word", text("enabled"), "enabled", nullopt, nullopt},
      {"NUL ends a text", text(std::string("12\0 34", 6)), "12", 12, true},
      {"beyond 64 bits", text("99999999999999999999"), "99999999999999999999", MAX64, true},
      {"beyond 64 bits below", text("-99999999999999999999"), "-99999999999999999999", MIN64, true},
      {"expandable text stays unexpanded", RegistryValue::make_expand_text("%HOME%\\x"), "%HOME%\\x", nullopt,
       nullopt},
      {"expandable digits", RegistryValue::make_expand_text("15"), "15", 15, true},
      {"dword 25", RegistryValue::make_dword(25), "25", 25, true},
      {"dword 0", RegistryValue::make_dword(0), "0", 0, false},
      {"dword all bits set", RegistryValue::make_dword(4294967295U), "4294967295", 4294967295LL, true},
      {"dword without data", RegistryValue::make_empty_number(RegistryType::Dword), "0", 0, false},
      {"qword all bits set", RegistryValue::make_qword(18446744073709551615ULL), "18446744073709551615",
       MAX64, true},
      {"qword 0", RegistryValue::make_qword(0), "0", 0, false},
      {"qword without data", RegistryValue::make_empty_number(RegistryType::Qword), "0", 0, false},
      {"multi-text", RegistryValue::make_multi_text({"a", "b"}), "a\nb", nullopt, nullopt},
      {"multi-text of digits", RegistryValue::make_multi_text({"1"}), "1", nullopt, nullopt},
      {"empty binary", RegistryValue::make_binary(""), nullopt, nullopt, nullopt},
      {"binary digits", RegistryValue::make_binary(" 17 "), " 17 ", 17, true},
      {"binary words are not words", RegistryValue::make_binary("on"), "on", nullopt, nullopt},
      {"untyped bytes", RegistryValue::make_none("abc"), "abc", nullopt, nullopt},
      {"untyped without data", RegistryValue::make_none(), nullopt, nullopt, nullopt},
  };
}

class RegistryConfigTest : public ::testing::Test {
 protected:
  // Declared first, so it is set up before the store and the config and torn down after them.
  // Members are built in the order of declaration; keep it above the other two.
  vt::test::TempAppData app_;
  RegistryStore store_;
  RegistryConfig config_{"Vellumtide"};

  // Goes past `RegistryConfig` to the store, because the config's own writers store only text and
  // dwords, while the readers must also cope with qword, multi-text, binary and untyped values.
  void seed(std::string_view name, const RegistryValue& value) {
    store_.set_value(RegistryHive::CurrentUser, KEY, name, value);
  }
};

}  // namespace

TEST_F(RegistryConfigTest, EveryValueTypeThroughEveryReader) {
  int index = 0;
  for (const ReadCase& c : read_cases()) {
    // A name of its own for each row, V0, V1 and so on, keeps a row from reading what an earlier
    // one left in the same key.
    const std::string name = "V" + std::to_string(index++);
    seed(name, c.stored);
    EXPECT_EQ(config_.Read(name, "DEF"), c.read.value_or("DEF")) << c.what;
    EXPECT_EQ(config_.ReadInt(name, INT_DEFAULT), c.read_int.value_or(INT_DEFAULT)) << c.what;
    // Both defaults, so a reader that falls back cannot pass by luck.
    EXPECT_EQ(config_.ReadBool(name, true), c.read_bool.value_or(true)) << c.what;
    EXPECT_EQ(config_.ReadBool(name, false), c.read_bool.value_or(false)) << c.what;
  }
}

TEST_F(RegistryConfigTest, MissingKeyOrValueGivesTheDefaultAndCreatesNothing) {
  EXPECT_EQ(config_.subkey(), "Software\\Vellumtide");
  EXPECT_EQ(config_.Read("Language", "x"), "x");
  // Without a default argument the readers fall back to "", 0 and false.
  EXPECT_EQ(config_.Read("Language"), "");
  EXPECT_EQ(config_.ReadInt("PlayerVolume", 70), 70);
  EXPECT_EQ(config_.ReadInt("PlayerVolume"), 0);
  EXPECT_TRUE(config_.ReadBool("SubtitleReading", true));
  EXPECT_FALSE(config_.ReadBool("SubtitleReading"));
  EXPECT_TRUE(config_.Flush());
  // Must stand before the first `Write` below, which creates the store on disk.
  EXPECT_FALSE(std::filesystem::exists(store_.folder())) << "reading and flushing write nothing";

  ASSERT_TRUE(config_.Write("Language", "fr"));
  EXPECT_TRUE(store_.key_exists(RegistryHive::CurrentUser, KEY)) << "the first write makes the key";
  // The same default as above by another route: then the whole key was missing, now only the value
  // is.
  EXPECT_EQ(config_.ReadInt("PlayerVolume", 70), 70) << "a missing value in an existing key";
}

TEST_F(RegistryConfigTest, AnUnreadableStoreGivesDefaults) {
  // An output stream makes no directories. Without this line the garbage would never reach the
  // disk, and the test would only repeat the case of a missing store.
  std::filesystem::create_directories(store_.folder());
  std::ofstream(store_.hive_file(RegistryHive::CurrentUser)) << "\x01garbage";
  EXPECT_EQ(config_.Read("Language", "en"), "en");
  EXPECT_EQ(config_.ReadInt("PlayerVolume", 70), 70);
  EXPECT_TRUE(config_.ReadBool("SubtitleReading", true));
}

TEST_F(RegistryConfigTest, WritersStoreTheirTypeAndEveryReaderReadsIt) {
  ASSERT_TRUE(config_.Write("Text", "  mixed Case "));
  ASSERT_TRUE(config_.WriteInt("Count", 25));
  ASSERT_TRUE(config_.WriteBool("Flag", true));
  ASSERT_TRUE(config_.WriteBool("Off", false));
  ASSERT_TRUE(config_.Write("Number", " -3 "));

  // Asked of the store, not of `config_`, whose readers convert between types and would hide a
  // value stored under the wrong one.
  EXPECT_EQ(store_.query_value(RegistryHive::CurrentUser, KEY, "Text")->type, RegistryType::Text);
  EXPECT_EQ(*store_.query_value(RegistryHive::CurrentUser, KEY, "Count"), RegistryValue::make_dword(25));
  EXPECT_EQ(*store_.query_value(RegistryHive::CurrentUser, KEY, "Flag"), RegistryValue::make_dword(1));
  EXPECT_EQ(config_.Read("Text"), "  mixed Case ");
  EXPECT_EQ(config_.Read("Count"), "25");
  EXPECT_TRUE(config_.ReadBool("Count"));
  EXPECT_EQ(config_.ReadInt("Flag"), 1);
  EXPECT_EQ(config_.Read("Off"), "0");
  EXPECT_EQ(config_.ReadInt("Number"), -3);

  ASSERT_TRUE(config_.Write("Text", "second"));
  EXPECT_EQ(config_.Read("Text"), "second") << "a value written is read back at once";
}

TEST_F(RegistryConfigTest, WriteIntOutsideTheStoredRangeReportsFailureAndKeepsTheValue) {
  ASSERT_TRUE(config_.WriteInt("PlayerVolume", 70));
  // The range is that of an unsigned 32-bit dword, 0 to 4294967295. The first two values lie just
  // outside it: cut to 32 bits, -1 would become 4294967295 and 4294967296 would become 0, so
  // reading 70 afterwards shows that neither was stored in shortened form.
  for (std::int64_t bad : {std::int64_t{-1}, std::int64_t{4294967296LL}, MIN64, MAX64}) {
    EXPECT_FALSE(config_.WriteInt("PlayerVolume", bad)) << bad;
    EXPECT_EQ(config_.ReadInt("PlayerVolume"), 70) << bad;
  }
  EXPECT_TRUE(config_.WriteInt("PlayerVolume", 4294967295LL));
  EXPECT_EQ(config_.ReadInt("PlayerVolume"), 4294967295LL);
  EXPECT_TRUE(config_.WriteInt("PlayerVolume", 0));
  // The default differs from 0 so that the 0 must come from the store.
  EXPECT_EQ(config_.ReadInt("PlayerVolume", 70), 0);
}

TEST_F(RegistryConfigTest, AWriteFailureIsReportedAndLeavesTheOldValue) {
  ASSERT_TRUE(config_.Write("Language", "fr"));
  // The whole file is kept for comparison, since reading `Language` alone would not show a stray
  // `PlayerVolume` or a half-written rewrite.
  const std::string before = vt::test::read_file(store_.hive_file(RegistryHive::CurrentUser));
  // A second config on the same folder, whose hook lets each step of a write pass except
  // `WriteData`. `config_` and `store_` have no such hook and keep working normally.
  RegistryConfig failing("Vellumtide", RegistryStore(store_.folder(), [](WriteStep step) {
                           return step != WriteStep::WriteData;
                         }));
  EXPECT_FALSE(failing.Write("Language", "de"));
  EXPECT_FALSE(failing.WriteInt("PlayerVolume", 10));
  EXPECT_FALSE(failing.WriteBool("SubtitleReading", true));
  // Writes already reported as failed leave nothing behind that would make a later flush fail.
  EXPECT_TRUE(failing.Flush());
  EXPECT_EQ(failing.Read("Language"), "fr") << "readers still read";
  EXPECT_EQ(vt::test::read_file(store_.hive_file(RegistryHive::CurrentUser)), before);
}

// Another process of the user holds the settings' lock (a second instance rewriting them, or any
// program that holds it for as long as it likes): the writer's caller, the GUI thread, goes on.
TEST_F(RegistryConfigTest, AWriteWhileAnotherProcessHoldsTheLockReturnsReadsAsStoredAndIsStoredOnceFree) {
  using namespace std::chrono_literals;
  // Both values must be in the file before the lock is taken, so that the later reads have an
  // older value, 25, to differ from.
  ASSERT_TRUE(config_.WriteInt("NumResultsPerFetch", 25));
  ASSERT_TRUE(config_.Write("Language", "en"));
  vt::test::HeldFlock held(store_.lock_file(RegistryHive::CurrentUser));
  ASSERT_TRUE(held.ok()) << held.error();

  // True here means that the write was accepted, not that it is in the file.
  ASSERT_TRUE(held.returns_while_held([&] { EXPECT_TRUE(config_.WriteInt("NumResultsPerFetch", 30)); }))
      << "the write waited for the lock";
  // The store's own thread waits for it instead; meanwhile every reader of the process reads
  // the value as stored, though the file does not hold it yet.
  EXPECT_TRUE(held.wait_for_waiter(::getpid(), 10s));
  EXPECT_EQ(config_.ReadInt("NumResultsPerFetch"), 30);
  // A config built only now has taken part in no write, so the 30 it reads shows that waiting
  // values are shared across the process and not kept in the object that wrote them.
  EXPECT_EQ(RegistryConfig("Vellumtide").ReadInt("NumResultsPerFetch"), 30)
      << "another reader of the process";
  EXPECT_EQ(store_.query_value(RegistryHive::CurrentUser, KEY, "NumResultsPerFetch")->number, 25U);

  // What comes after queues behind it: nothing overtakes, each name keeps its last value.
  ASSERT_TRUE(held.returns_while_held([&] {
    EXPECT_TRUE(config_.Write("Language", "fr"));
    vt::RegistryWrites more;
    (void)more.number("NumResultsPerFetch", 31);
    more.flag("SubtitleReading", true);
    EXPECT_TRUE(config_.write_all(more));
  }));
  EXPECT_EQ(config_.Read("Language"), "fr");
  EXPECT_EQ(config_.ReadInt("NumResultsPerFetch"), 31);
  EXPECT_TRUE(config_.ReadBool("SubtitleReading"));
  // A zero timeout asks without waiting: false means that writes are still outstanding.
  EXPECT_FALSE(config_.wait_stored(0ms)) << "nothing is stored while the lock is held";

  held.release();
  ASSERT_TRUE(config_.wait_stored(10s));
  const RegistryStore fresh(store_.folder());
  EXPECT_EQ(fresh.query_value(RegistryHive::CurrentUser, KEY, "NumResultsPerFetch")->number, 31U);
  EXPECT_EQ(fresh.query_value(RegistryHive::CurrentUser, KEY, "Language")->text, "fr");
  EXPECT_EQ(fresh.query_value(RegistryHive::CurrentUser, KEY, "SubtitleReading")->number, 1U);
  EXPECT_EQ(config_.ReadInt("NumResultsPerFetch"), 31);
}

TEST_F(RegistryConfigTest, AWriteThatWaitedForTheLockAndThenFailsLeavesTheOldValueReadable) {
  using namespace std::chrono_literals;
  ASSERT_TRUE(config_.WriteInt("PlayerVolume", 70));
  RegistryConfig failing("Vellumtide", RegistryStore(store_.folder(), [](WriteStep step) {
                           return step != WriteStep::WriteData;
                         }));
  vt::test::HeldFlock held(store_.lock_file(RegistryHive::CurrentUser));
  ASSERT_TRUE(held.ok()) << held.error();
  // The hook's refusal can't show yet, because the rewrite has not begun while the lock is held;
  // so the write reports success and the failure comes only after the release.
  ASSERT_TRUE(held.returns_while_held([&] { EXPECT_TRUE(failing.WriteInt("PlayerVolume", 80)); }));
  EXPECT_EQ(config_.ReadInt("PlayerVolume"), 80);
  held.release();
  // True from `wait_stored` means that nothing is waiting any more, not that the values reached
  // the file: here the rewrite was refused. A caller that needs to know must read the value back.
  ASSERT_TRUE(failing.wait_stored(10s)) << "a failed rewrite holds no wait";
  // `PlayerVolume` goes from 70 to 80 while the write waits and back to 70 once it fails. The
  // waiting value has to be dropped for the whole process, hence the check through both configs.
  EXPECT_EQ(config_.ReadInt("PlayerVolume"), 70);
  EXPECT_EQ(failing.ReadInt("PlayerVolume"), 70);
}
