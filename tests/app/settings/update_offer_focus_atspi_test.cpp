// SPDX-License-Identifier: MIT
// Where the focus is after the start-up update offer, in the main window read over AT-SPI: the
// user moves about with keys until the offer opens once the keyboard rests; a key that lands as
// it opens makes it step aside and takes effect, the offer comes back once the keyboard rests
// again, and once it is answered the focus is where that key put it. A choice takes the focus in
// an inner button the tree does not show (it reads as nothing), so where the focus is after one
// is read from where Tab takes it next.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/atspi_session.h"
#include "support/temp_env.h"

namespace {

using namespace std::chrono_literals;
using vt::test::AccessibleNode;

constexpr const char* MAIN_TITLE = "Vellumtide v2.3.0";
constexpr const char* OFFER_TITLE = "Update available";
/// The list Tab goes to from the History page's choice.
constexpr const char* AFTER_CHOICE = "Search history Alt+e";

struct FocusCase {
  const char* name;
  std::vector<std::string> before;  ///< keys pressed before the offer opens
  int before_page;                  ///< the tab they leave selected (1 the first)
  std::string key;                  ///< pressed as the offer opens; none: the offer is simply answered
  std::string answer;               ///< Cancel has the focus: Escape and Enter both decline
  int page;                         ///< the tab selected once the offer is answered
  std::string then;                 ///< pressed after it, to read where a choice's focus is
  std::string role;                 ///< what has the focus then
  std::string focus_name;
  int row = -1;  ///< the focused row of a list
};

void PrintTo(const FocusCase& c, std::ostream* out) { *out << c.name; }

class UpdateOfferFocusAtspi : public ::testing::TestWithParam<FocusCase> {};

TEST_P(UpdateOfferFocusAtspi, TheFocusIsWhereTheLastKeyPutIt) {
  const FocusCase& c = GetParam();
  vt::test::TempDir dir;
  const auto record = dir.path() / "record.txt";
  vt::test::WindowProgram window(vt::test::WindowProgram::path_of("main_offer"), {record.string()});
  vt::test::AtspiSession session(window);
  ASSERT_TRUE(session.ok()) << session.error();
  ASSERT_TRUE(session.wait_for_window(MAIN_TITLE)) << session.error();
  ASSERT_TRUE(session.press(MAIN_TITLE, c.before)) << session.error();
  ASSERT_TRUE(session.wait_for_page(MAIN_TITLE, c.before_page)) << session.error();

  ASSERT_TRUE(session.wait_for_window(OFFER_TITLE, 30s)) << "the offer never opened: " << session.error();
  std::string ended;
  std::string answered = "1";
  if (!c.key.empty()) {
    ASSERT_TRUE(session.press(OFFER_TITLE, {c.key})) << session.error();
    ended = "withdrawn 1\n";
    ASSERT_TRUE(vt::test::file_holds(record, ended));
    answered = "2";
  }
  // Answered once it takes keys as its answer.
  ASSERT_TRUE(vt::test::file_holds(record, ended + "listening " + answered + "\n"));
  ASSERT_TRUE(session.focus_on(OFFER_TITLE, "push button", "Cancel").has_value()) << session.error();
  ASSERT_TRUE(session.press(OFFER_TITLE, {c.answer})) << session.error();
  ASSERT_TRUE(
      vt::test::file_holds(record, ended + "listening " + answered + "\ndeclined " + answered + "\n"));

  ASSERT_TRUE(session.wait_until_active(MAIN_TITLE)) << session.error();
  ASSERT_TRUE(session.wait_for_page(MAIN_TITLE, c.page)) << session.error();
  if (!c.then.empty()) {
    ASSERT_TRUE(session.press(MAIN_TITLE, {c.then})) << session.error();
  }
  const auto on_place = [&c](const AccessibleNode& node) {
    return node.role == c.role && node.name == c.focus_name &&
           (c.row < 0 || (node.table.is_object() && node.table.value("focused_row", -1) == c.row));
  };
  const auto focus = session.wait_for_focus(on_place);
  ASSERT_TRUE(focus.has_value()) << "the focus is on nothing";
  EXPECT_TRUE(on_place(*focus)) << vt::test::describe(*focus);
}

const FocusCase CASES[] = {
    // The page change moves the focus from the Favorites list into the History page, onto its
    // choice.
    {"CtrlPageDownFromAList", {"alt+2"}, 2, "ctrl+Page_Down", "Escape", 3, "Tab", "table", AFTER_CHOICE},
    {"AltDigitFromAList", {"alt+2"}, 2, "alt+3", "Return", 3, "Tab", "table", AFTER_CHOICE},
    // ... and from the Sessions page onto the Downloads page itself.
    {"CtrlPageDownFromAPage", {"alt+5"}, 5, "ctrl+Page_Down", "Escape", 6, "", "panel", "Downloads"},
    {"TabFromTheLastControl", {"alt+2"}, 2, "Tab", "Return", 2, "", "page tab list", "Pages"},
    // Keys that act only in the window that has the focus, which they wait for.
    {"TabFromAChoice", {"alt+3"}, 3, "Tab", "Escape", 3, "", "table", AFTER_CHOICE},
    {"DownInAList", {"alt+1", "Tab", "Tab", "Tab"}, 1, "Down", "Escape", 1, "", "table", "Search results", 1},
    // No key as it opens: the offer comes over a choice, and the focus goes back to it.
    {"NoKeyOverAChoice", {"alt+2", "ctrl+Page_Down"}, 3, "", "Return", 3, "Tab", "table", AFTER_CHOICE},
};

INSTANTIATE_TEST_SUITE_P(Keys, UpdateOfferFocusAtspi, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<FocusCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
