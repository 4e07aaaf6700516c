// SPDX-License-Identifier: MIT
// Forwarding of the library's log records into the binding's loggers.
#include "prism/log_forwarding.h"

#include <gtest/gtest.h>

#include <mutex>

#include "prism/logger.h"
#include "prism/native_library.h"
#include "prism_testing_support.h"

namespace vp = vt::prism;

namespace {

// Sends records through the test library's log call and checks what reaches a sink that stands in
// for the logger's own during each test. SetUp opens both filters, the logger's root threshold and
// the library's level, so a missing record is due to what the test itself did. Forwarding is left
// for each test to install, and TearDown removes it before the levels and the sink are put back.
// Results are compared as "logger|level|message" in order of arrival.
struct LogTest : ::testing::Test {
  std::mutex mutex;
  std::vector<vp::logger::Record> records;
  vp::logger::Sink previous;

  void SetUp() override {
    // The sink captures this fixture, so TearDown has to replace it before the fixture is
    // destroyed.
    previous = vp::logger::set_sink([this](const vp::logger::Record& r) {
      std::lock_guard lock(mutex);
      records.push_back(r);
    });
    vp::logger::set_level("", 0);  // let every severity through to the sink
    (void)vp::set_log_level(vp::LogLevel::TRACE);
  }
  void TearDown() override {
    vp::uninstall_logging();
    (void)vp::set_log_level(vp::LogLevel::INFO);
    vp::logger::clear_level("");
    // Only one test sets this threshold, but clearing it here keeps it from leaking into the next
    // test even when that one fails.
    vp::logger::clear_level("prism");
    vp::logger::set_sink(previous);
  }
  void emit(PrismLogLevel level, const char* source, const char* message) {
    vt::test::prism_testing().log(level, source, message);
  }
  std::vector<std::string> summary() {
    std::lock_guard lock(mutex);
    std::vector<std::string> out;
    for (const auto& r : records) out.push_back(r.logger + "|" + std::to_string(r.level) + "|" + r.message);
    return out;
  }
};

}  // namespace

TEST_F(LogTest, NothingIsForwardedUntilInstalled) {
  emit(PRISM_LOG_LEVEL_ERROR, "speech", "lost");
  EXPECT_TRUE(summary().empty());
}

TEST_F(LogTest, RecordsGoToTheSourcesLoggerAtTheMatchingSeverity) {
  vp::install_logging();
  emit(PRISM_LOG_LEVEL_TRACE, "speech", "t");
  emit(PRISM_LOG_LEVEL_DEBUG, "speech", "d");
  emit(PRISM_LOG_LEVEL_INFO, "speech", "i");
  // The percent sign and braces would be changed or rejected if the message were ever used as a
  // format string.
  emit(PRISM_LOG_LEVEL_WARN, "speech", "100% {kept}");
  emit(PRISM_LOG_LEVEL_ERROR, "speech", "e");
  // NONE and the undefined value 77 have no matching severity; both arrive at 20, as INFO does.
  emit(PRISM_LOG_LEVEL_NONE, "speech", "none");
  emit(static_cast<PrismLogLevel>(77), "speech", "odd");
  EXPECT_EQ(summary(), (std::vector<std::string>{"prism.speech|5|t", "prism.speech|10|d", "prism.speech|20|i",
                                                 "prism.speech|30|100% {kept}", "prism.speech|40|e",
                                                 "prism.speech|20|none", "prism.speech|20|odd"}));
  EXPECT_EQ(vp::logger::level_name(5), "TRACE");
}

TEST_F(LogTest, MissingEmptyAndMalformedText) {
  vp::install_logging();
  // A null source is replaced by "prism", giving "prism.prism", while an empty one is kept and
  // leaves "prism." with nothing after the dot.
  emit(PRISM_LOG_LEVEL_INFO, nullptr, "no source");
  emit(PRISM_LOG_LEVEL_INFO, "", "empty source");
  emit(PRISM_LOG_LEVEL_INFO, "speech", nullptr);
  // The literal is split because a hex escape takes in every hex digit after it, so the "ec" of
  // "ech" would join \xFF. Each malformed byte becomes U+FFFD (EF BF BD), and the bracket after
  // \xC3 survives.
  emit(PRISM_LOG_LEVEL_INFO,
       "sp\xFF"
       "ech",
       "bad \xC3(");
  EXPECT_EQ(summary(), (std::vector<std::string>{"prism.prism|20|no source", "prism.|20|empty source",
                                                 "prism.speech|20|",
                                                 "prism.sp\xEF\xBF\xBD"
                                                 "ech|20|bad \xEF\xBF\xBD("}));
}

TEST_F(LogTest, ThresholdsOfTheLoggersApply) {
  vp::install_logging();
  // Set on the parent, the threshold also governs "prism.speech": TRACE (5) is below DEBUG (10)
  // and is dropped.
  vp::logger::set_level("prism", vp::logger::DEBUG);
  emit(PRISM_LOG_LEVEL_TRACE, "speech", "dropped");
  emit(PRISM_LOG_LEVEL_DEBUG, "speech", "kept");
  EXPECT_EQ(summary(), std::vector<std::string>{"prism.speech|10|kept"});
}

TEST_F(LogTest, InstallOnceUninstallAndInstallAgainUnderAnotherName) {
  vp::install_logging("first");
  vp::install_logging("second");  // ignored while installed
  emit(PRISM_LOG_LEVEL_INFO, "a", "1");
  vp::uninstall_logging();
  // Emitted while nothing is installed, this record is lost, not held back for the next install.
  emit(PRISM_LOG_LEVEL_INFO, "a", "2");
  vp::uninstall_logging();  // nothing installed: nothing happens
  vp::install_logging("third");
  emit(PRISM_LOG_LEVEL_INFO, "a", "3");
  EXPECT_EQ(summary(), (std::vector<std::string>{"first.a|20|1", "third.a|20|3"}));
}

TEST_F(LogTest, SetLevelTakesAMemberOrItsNumber) {
  EXPECT_EQ(vp::set_log_level(vp::LogLevel::DEBUG), vp::LogLevel::TRACE)
      << "the library answers the previous level";
  EXPECT_EQ(vp::set_log_level(static_cast<int>(vp::LogLevel::DEBUG)), vp::LogLevel::DEBUG);
  vp::install_logging();
  // The loggers still let everything through here, so it is the library's own level that stops
  // this record.
  emit(PRISM_LOG_LEVEL_TRACE, "speech", "below the library's level");
  emit(PRISM_LOG_LEVEL_DEBUG, "speech", "at it");
  EXPECT_EQ(summary(), std::vector<std::string>{"prism.speech|10|at it"});
}
