// SPDX-License-Identifier: MIT
// What Debian's Orca says of the start-up update offer (the check 8 seconds after a start, with
// the maker's server offering a newer version): its title and its text, each time it opens,
// before a key reaches it; and of the box a check asked for on the Settings page shows when
// there is no newer version: its text once. Once with the window manager and the program crossing their focus
// requests as it opens, as they did now and then on a busy machine: the window manager takes
// the program's request to activate its main window and the box's mapping in one go while the
// program is busy. Then over and over: idle, with every core busy, and after Ctrl+PageDown
// pressed between the Settings tabs until it comes. And where the focus is once it has stepped
// aside for a key that landed as it opened and come back, in English and in French. The real
// program on a desktop of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/translations.h"
#include "e2e/main_road.h"
#include "e2e/orca_road.h"
#include "support/atspi_session.h"
#include "support/orca_session.h"
#include "utils/registry_config.h"

namespace {

using namespace std::chrono_literals;
using vt::test::joined_lines;
using vt::test::MainRoad;

/// Keeps every core busy while it lives.
class CpuHog {
 public:
  CpuHog() {
    const unsigned count = std::max(2u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < count; ++i) {
      threads_.emplace_back([this] {
        unsigned long spin = 0;
        while (!stop_.load(std::memory_order_relaxed)) spin = spin * 31 + 7;
        sink_.store(spin, std::memory_order_relaxed);
      });
    }
  }
  ~CpuHog() {
    stop_ = true;
    for (std::thread& thread : threads_) thread.join();
  }
  CpuHog(const CpuHog&) = delete;
  CpuHog& operator=(const CpuHog&) = delete;

 private:
  std::atomic<bool> stop_{false};
  std::atomic<unsigned long> sink_{0};
  std::vector<std::thread> threads_;
};

/// What Orca's debug log says from byte `from` on of the windows it was told of, which it took
/// or dropped, and what it said: the trace a silent box leaves.
std::string orca_trace(const std::string& log, std::size_t from) {
  std::istringstream lines(log.substr(std::min(from, log.size())));
  std::string trace;
  for (std::string line; std::getline(lines, line);) {
    for (const char* mark : {"Dequeued window:", "Interrupting presentation", "Event is for active window",
                             "SPEECH OUTPUT", "lacks state active"}) {
      if (line.find(mark) != std::string::npos) {
        trace += line.substr(0, 160) + "\n";
        break;
      }
    }
  }
  return trace;
}

class UpdateOfferOrca : public vt::test::OrcaRoadTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(OrcaRoadTest::SetUp());
    const std::string download = road_.maker().base_url() + "/vellumtide/download/Vellumtide-99.0.0.tar.gz";
    road_.maker().server().Get("/vellumtide/info.json",
                               [this, download](const httplib::Request&, httplib::Response& response) {
                                 if (!offered_) {
                                   response.status = 404;
                                   return;
                                 }
                                 const vt::Record manifest{{"version", "99.0.0"},
                                                           {"installer_url", download},
                                                           {"installer_sha256", std::string(64, 'a')},
                                                           {"release_notes", "Orca notes."}};
                                 response.set_content(manifest.dump(), "application/json");
                               });
  }

  /// Starts the program and waits for its main window to be active.
  ::testing::AssertionResult start() {
    log_from_ = orca_->debug_log().size();
    program_ = std::make_unique<vt::test::WindowProgram>(desktop_, MainRoad::program_path());
    session_ = std::make_unique<vt::test::AtspiSession>(*program_);
    if (!session_->ok()) return ::testing::AssertionFailure() << session_->error();
    if (!session_->wait_for_window(title_, 60s) || !session_->wait_until_active(title_))
      return ::testing::AssertionFailure() << "no main window: " << session_->error() << road_.error_log();
    return ::testing::AssertionSuccess();
  }

  /// Lets the box the program shows next (titled `box`) open as on a busy machine: the window
  /// manager is held while the program asks for the box, and takes all it was asked in one go
  /// while the program is held in turn; the program goes on once the box is the active window.
  ::testing::AssertionResult open_with_crossed_focus_requests(const std::string& box) {
    desktop_.pause_window_manager();
    const bool shown = session_->wait_for_window(box, 60s);
    program_->pause();
    desktop_.resume_window_manager();
    bool active = false;
    for (const auto until = std::chrono::steady_clock::now() + 20s;
         shown && !active && std::chrono::steady_clock::now() < until;) {
      active = desktop_.active_window_title() == box;
      if (!active) std::this_thread::sleep_for(20ms);
    }
    program_->resume();
    if (!shown) return ::testing::AssertionFailure() << box << " never shown: " << session_->error();
    if (!active) return ::testing::AssertionFailure() << "the window manager never activated " << box;
    return ::testing::AssertionSuccess();
  }

  /// Whether Orca says `title` as an alert's and `text` after the first `from` lines, before any
  /// key is pressed in it; a trace of Orca's window events when not.
  ::testing::AssertionResult heard_alert(const std::string& title, const std::string& text,
                                         std::size_t from) {
    const std::string said_text = vt::test::as_spoken(text);
    const auto lines = orca_->wait_for_speech(said_text, from, 20s);
    const bool title_heard = vt::test::any_line_contains(lines, 0, "alert " + vt::test::as_spoken(title));
    if (title_heard && vt::test::any_line_contains(lines, 0, said_text)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the box \"" << title << "\" was not heard whole\n"
                                         << joined_lines(lines) << "--- Orca's window events ---\n"
                                         << orca_trace(orca_->debug_log(), log_from_);
  }

  /// Whether the box titled `box` kept the focus from the moment it took it, as Orca was told.
  ::testing::AssertionResult kept_focus(const std::string& box) {
    const std::string trace = orca_trace(orca_->debug_log(), log_from_);
    if (trace.find("Dequeued window:deactivate [alert | " + box + "]") == std::string::npos)
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << box << " lost the focus as it opened\n" << trace;
  }

  /// Escape in the box titled `box`, back in the main window.
  ::testing::AssertionResult dismiss(const std::string& box) {
    (void)orca_->wait_until_quiet();
    if (!session_->press(box, {"Escape"}) || !session_->wait_until_active(title_))
      return ::testing::AssertionFailure() << session_->error();
    return ::testing::AssertionSuccess();
  }

  /// Alt+F4 in the main window: the program ends cleanly.
  ::testing::AssertionResult close() {
    (void)orca_->wait_until_quiet();
    if (!session_->press(title_, {"alt+F4"})) return ::testing::AssertionFailure() << session_->error();
    const auto status = program_->wait_for_exit(30s);
    if (!status) return ::testing::AssertionFailure() << "the program did not end\n" << road_.error_log();
    if (*status != 0) return ::testing::AssertionFailure() << "exit status " << *status << road_.error_log();
    session_.reset();
    program_.reset();
    return ::testing::AssertionSuccess();
  }

  [[nodiscard]] bool asked_for_update() {
    const auto requests = road_.maker().requests();
    return std::any_of(requests.begin(), requests.end(),
                       [](const auto& r) { return r.path == "/vellumtide/info.json"; });
  }

  /// Whether the maker's server offers a newer version; none when false.
  std::atomic<bool> offered_{true};
  std::unique_ptr<vt::test::WindowProgram> program_;
  std::unique_ptr<vt::test::AtspiSession> session_;
  std::size_t log_from_ = 0;
  const std::string title_ = MainRoad::main_title();
  const std::string offer_ = vt::_("update_available_title");
  /// The offer's first line, as Orca reads it.
  const std::string offer_text_ = [] {
    const std::string message =
        vt::_("update_available_message", {{"version", "99.0.0"}, {"notes", "Orca notes."}});
    return message.substr(0, message.find('\n'));
  }();
};

TEST_F(UpdateOfferOrca, IsHeardWhenTheFocusRequestsCrossAsItOpens) {
  ASSERT_TRUE(start());
  (void)orca_->wait_until_quiet();
  const std::size_t from = orca_->spoken().size();
  // The offer opens once the check is answered. No key was pressed since the start, so the
  // program asks the window manager to activate its main window with no time of a user's.
  ASSERT_TRUE(open_with_crossed_focus_requests(offer_));
  EXPECT_TRUE(heard_alert(offer_, offer_text_, from));
  EXPECT_TRUE(kept_focus(offer_));
  ASSERT_TRUE(dismiss(offer_));
  ASSERT_TRUE(close());
}

TEST_F(UpdateOfferOrca, AManualCheckThatFindsNoNewerVersionIsHeardOnce) {
  offered_ = false;
  ASSERT_TRUE(start());
  // The start-up check has asked and found nothing: one check runs at a time.
  for (int i = 0; i < 600 && !asked_for_update(); ++i) std::this_thread::sleep_for(100ms);
  ASSERT_TRUE(asked_for_update());
  // Alt+7, Settings; from its folder field, Ctrl+Page Down three times, the Updates tab.
  (void)orca_->wait_until_quiet();
  ASSERT_TRUE(session_->press(title_, {"alt+7"})) << session_->error();
  const auto key_of = [&](const char* role, const std::string& name) {
    std::string key;
    for (int i = 0; i < 200 && key.empty(); ++i) {
      key = vt::test::announced_alt_key(session_->tree(title_), role, name);
      if (key.empty()) std::this_thread::sleep_for(50ms);
    }
    return key;
  };
  const std::string folder = key_of("text", vt::_("settings_dl_folder"));
  ASSERT_FALSE(folder.empty()) << vt::test::describe(session_->tree(title_));
  ASSERT_TRUE(session_->press(title_, {folder})) << session_->error();
  ASSERT_TRUE(
      session_->wait_for_focus([](const auto& node) { return node.name == vt::_("settings_dl_folder"); }));
  ASSERT_TRUE(session_->press(title_, {"ctrl+Page_Down", "ctrl+Page_Down", "ctrl+Page_Down"}))
      << session_->error();
  const std::string check = key_of("push button", vt::_("settings_check_app_update"));
  ASSERT_FALSE(check.empty()) << vt::test::describe(session_->tree(title_));

  (void)orca_->wait_until_quiet();
  const std::size_t from = orca_->spoken().size();
  ASSERT_TRUE(session_->press(title_, {check})) << session_->error();
  const std::string box = vt::_("update_no_update_title");
  ASSERT_TRUE(session_->wait_for_window(box, 30s)) << session_->error();
  const std::string text = vt::_("update_no_update");
  EXPECT_TRUE(heard_alert(box, text, from));
  // The box is read whole as it opens: the program says nothing of its own beside it.
  const auto lines = orca_->wait_until_quiet();
  EXPECT_EQ(vt::test::lines_containing(lines, from, vt::test::as_spoken(text)), 1u) << joined_lines(lines);
  ASSERT_TRUE(dismiss(box));
  ASSERT_TRUE(close());
}

/// What else goes on as the offer comes.
enum class Pressure {
  idle,  ///< nothing
  load,  ///< every core busy
  keys,  ///< Ctrl+PageDown between the Settings tabs until the offer comes
};

struct Starts {
  const char* name;
  Pressure pressure;
  int count;
};

class RepeatedUpdateOfferOrca : public UpdateOfferOrca, public ::testing::WithParamInterface<Starts> {};

// Each start: the offer is heard, title and text, before a key reaches it, and keeps the focus
// from the moment it takes it. More starts: --gtest_repeat.
TEST_P(RepeatedUpdateOfferOrca, IsHeardAtEveryStart) {
  const Starts& starts = GetParam();
  for (int i = 0; i < starts.count; ++i) {
    SCOPED_TRACE("start " + std::to_string(i + 1));
    ASSERT_TRUE(start());
    std::optional<CpuHog> hog;
    if (starts.pressure == Pressure::load) hog.emplace();
    if (starts.pressure == Pressure::keys) {
      ASSERT_TRUE(session_->press(title_, {"alt+7"})) << session_->error();
      // The offer waits until the keys rest, then comes.
      while (!asked_for_update()) {
        ASSERT_TRUE(session_->press(title_, {"ctrl+Page_Down"})) << session_->error();
        std::this_thread::sleep_for(700ms);
      }
    }
    const std::size_t from = orca_->spoken().size();
    ASSERT_TRUE(session_->wait_for_window(offer_, 60s)) << session_->error();
    ASSERT_TRUE(session_->wait_until_active(offer_)) << session_->error();
    EXPECT_TRUE(heard_alert(offer_, offer_text_, from));
    EXPECT_TRUE(kept_focus(offer_));
    hog.reset();
    ASSERT_TRUE(dismiss(offer_));
    ASSERT_TRUE(close());
  }
}

INSTANTIATE_TEST_SUITE_P(Pressures, RepeatedUpdateOfferOrca,
                         ::testing::Values(Starts{"Idle", Pressure::idle, 2},
                                           Starts{"UnderLoad", Pressure::load, 2},
                                           Starts{"WithKeys", Pressure::keys, 1}),
                         [](const ::testing::TestParamInfo<Starts>& info) { return info.param.name; });

struct Returned {
  const char* language;
  const char* answer;  ///< Cancel has the focus: Escape and Enter both decline
};

void PrintTo(const Returned& returned, std::ostream* out) { *out << returned.language; }

/// The offer over a user who moves on as it opens, in the language of the parameter.
class ReturnedUpdateOfferOrca : public UpdateOfferOrca, public ::testing::WithParamInterface<Returned> {
 protected:
  /// The offer takes no key for its first moments (1.5 seconds): a user who has heard it
  /// answers after that.
  static constexpr auto TAKES_KEYS_AFTER = 2500ms;

  void SetUp() override {
    ASSERT_TRUE(texts_.load_language(GetParam().language));
    vt::RegistryConfig stored("Vellumtide");
    ASSERT_TRUE(stored.Write("Language", std::string(GetParam().language)));
    stored.Flush();
    ASSERT_NO_FATAL_FAILURE(UpdateOfferOrca::SetUp());
  }

  /// A tab of the main window as Orca says it.
  [[nodiscard]] std::string tab(std::string_view label_key, int digit) const {
    return vt::test::as_spoken(texts_.get(label_key) + " (Alt+" + std::to_string(digit) + ")");
  }

  vt::Translator texts_{vt::Translator::default_layout()};
};

// On the Favorites page's list, Ctrl+PageDown lands as the offer opens: the offer steps aside and
// the key takes the user to the History page. The offer comes back once the keys rest, is heard
// whole, and once it is answered the user hears the History page, where the key put them, never
// Favorites again.
TEST_P(ReturnedUpdateOfferOrca, LeavesTheUserWhereTheKeyThatLandedAsItOpenedPutThem) {
  const std::string offer = texts_.get("update_available_title");
  const std::string message =
      texts_.get("update_available_message", {{"version", "99.0.0"}, {"notes", "Orca notes."}});
  const std::string first_line = message.substr(0, message.find('\n'));
  ASSERT_TRUE(start());
  (void)orca_->wait_until_quiet();
  ASSERT_TRUE(session_->press(title_, {"alt+2"})) << session_->error();
  ASSERT_TRUE(session_->wait_for_page(title_, 2)) << session_->error();

  ASSERT_TRUE(session_->wait_for_window(offer, 60s)) << session_->error() << road_.error_log();
  ASSERT_TRUE(session_->press(offer, {"ctrl+Page_Down"})) << session_->error();
  ASSERT_TRUE(session_->wait_until_active(title_)) << "the offer took the key as its answer";
  const std::size_t moved = orca_->spoken().size();
  ASSERT_TRUE(session_->wait_for_page(title_, 3)) << session_->error();

  ASSERT_TRUE(session_->wait_for_window(offer, 60s)) << "the offer did not come back: " << session_->error();
  const auto opened = std::chrono::steady_clock::now();
  EXPECT_TRUE(heard_alert(offer, first_line, moved));
  std::this_thread::sleep_until(opened + TAKES_KEYS_AFTER);
  const std::size_t answered = orca_->wait_until_quiet().size();
  ASSERT_TRUE(session_->press(offer, {GetParam().answer})) << session_->error();
  ASSERT_TRUE(session_->wait_until_active(title_)) << session_->error();

  const std::string history = tab("tab_history", 3);
  const std::vector<std::string> heard = orca_->wait_for_speech(history, answered);
  EXPECT_TRUE(vt::test::any_line_contains(heard, 0, history))
      << "the History tab was not heard\n"
      << joined_lines(heard) << orca_trace(orca_->debug_log(), log_from_);
  const std::vector<std::string> after = orca_->wait_until_quiet();
  EXPECT_FALSE(vt::test::any_line_contains(after, answered, tab("tab_favorites", 2)))
      << "the focus went back to Favorites\n"
      << joined_lines(after);
  ASSERT_TRUE(close());
}

INSTANTIATE_TEST_SUITE_P(Languages, ReturnedUpdateOfferOrca,
                         ::testing::Values(Returned{"en", "Escape"}, Returned{"fr", "Return"}),
                         [](const ::testing::TestParamInfo<Returned>& info) {
                           return std::string(info.param.language) == "fr" ? std::string("French")
                                                                           : std::string("English");
                         });

}  // namespace
