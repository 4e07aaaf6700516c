// SPDX-License-Identifier: MIT
// The comment dialogs in real windows over the loopback Data API fake: the entry dialog played
// from inside its modal loop, the comments dialog paging, its placeholders, a retried first
// page, and posting comments and replies (with a page in flight and with a refusal).
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include <set>

#include "core/translations.h"
#include "platform/gui/accessible_name.h"
#include "services/library_test_support.h"
#include "support/gui_support.h"
#include "ui/comments/presentation.h"
#include "ui/dialogs/comments/comment_details_dialog.h"
#include "ui/dialogs/comments/comment_entry.h"
#include "ui/dialogs/comments/comments_dialog.h"
#include "ui/dialogs/comments/discussion_dialog.h"
#include "utils/gui/modal.h"
#include "utils/gui/wx_text.h"

namespace {

using namespace std::chrono_literals;
using vt::Record;
using vt::test::alt_key;
using vt::test::ModalDialogAnswer;
using vt::ui::CommentDetailsDialog;
using vt::ui::CommentEntryDialog;
using vt::ui::CommentsDialog;

constexpr const char* DIALOG_VIDEO = "dQw4w9WgXcQ";

// These use the keyboard focus of their display, which no other test may take meanwhile (where
// it stands decides whether a post hands it to the list, whose focus asks for a page).
VT_TEST_ON_OWN_DISPLAY("CommentEntryTest.PostGivesTheTrimmedTextAndEveryWayOutElseGivesNone");
VT_TEST_ON_OWN_DISPLAY("CommentsDialogTest.AfterAFailedFirstPageAPostKeepsAskingForThePage");

TEST(CommentEntryTest, PostGivesTheTrimmedTextAndEveryWayOutElseGivesNone) {
  enum class Act { post, close, escape, close_box };
  struct Case {
    std::string typed;
    Act act;
    std::optional<std::string> answer;
  };
  const Case cases[] = {
      {"  hello\n\nworld \n", Act::post, "hello\n\nworld"},  // inner line breaks stay
      {" \t\n ", Act::post, ""},                             // blank is empty, not none
      {"", Act::post, ""},
      {"typed", Act::close, std::nullopt},
      {"typed", Act::escape, std::nullopt},
      {"typed", Act::close_box, std::nullopt},
  };
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Owner", wxDefaultPosition, wxSize(700, 500));
  frame->Show();
  for (const Case& c : cases) {
    wxWeakRef<wxDialog> seen;
    std::string name;
    std::string shown;
    std::string title;
    bool focused = false;
    bool enter_ended = true;
    std::vector<std::string> keys;
    ModalDialogAnswer answer([&](wxDialog& dialog) {
      seen = &dialog;
      auto& entry = dynamic_cast<CommentEntryDialog&>(dialog);
      vt::test::run_event_loop_until([&] { return entry.text_ctrl->HasFocus(); }, 2s);
      focused = entry.text_ctrl->HasFocus();
      title = vt::from_wx(entry.GetTitle());
      name = vt::platform::native_accessible_name(entry.text_ctrl);
      shown = vt::from_wx(entry.label()->GetLabel());
      // The field answers its label's key itself, and the buttons theirs.
      keys.push_back(vt::platform::bound_mnemonic(entry.text_ctrl));
      for (wxWindow* w : std::initializer_list<wxWindow*>{entry.post_button, entry.close_button()})
        keys.push_back(alt_key(w->GetLabel()));
      EXPECT_TRUE(entry.text_ctrl->IsEmpty()) << "every prompt starts empty";
      entry.text_ctrl->ChangeValue(vt::to_wx(c.typed));
      // Enter belongs to the multi-line field: it never posts.
      vt::test::send_key(entry.text_ctrl, WXK_RETURN);
      vt::test::run_event_loop_for(10ms);
      enter_ended = !entry.IsModal();
      switch (c.act) {
        case Act::post:
          vt::test::press_button(entry.post_button);
          break;
        case Act::close:
          vt::test::press_button(entry.close_button());
          break;
        case Act::escape:
          EXPECT_TRUE(vt::test::send_key(entry.text_ctrl, WXK_ESCAPE)) << "Escape goes no further";
          break;
        case Act::close_box:
          dialog.Close();
          break;
      }
    });
    EXPECT_EQ(vt::ui::prompt_for_discussion_text(frame, "Add comment", "Your text"), c.answer) << c.typed;
    EXPECT_TRUE(focused) << "the field has the focus";
    EXPECT_FALSE(enter_ended);
    EXPECT_EQ(title, "Add comment");
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), 3u) << keys[0] << keys[1] << keys[2];
    EXPECT_FALSE(keys[0].empty()) << "the field has an Alt key";
    // In a scrolled window the field has no key binding to announce: its name says the key.
    EXPECT_EQ(name, "Your text Alt+" + keys[0]) << "the field is read under its label, with its key";
    EXPECT_EQ(shown, "Your text") << "the label shows its text, the key being the field's";
    EXPECT_TRUE(vt::test::run_event_loop_until([&] { return seen.get() == nullptr; }, 5s)) << "destroyed";
  }
  frame->Destroy();
  vt::test::run_event_loop_for(5ms);
}

std::vector<std::string> ids_of(const vt::ui::DiscussionRows& rows) {
  std::vector<std::string> ids;
  for (const auto& item : rows.items())
    ids.push_back(vt::get_bool(*item, "is_placeholder") ? "(placeholder)" : vt::get_string(*item, "id"));
  return ids;
}

TEST(DiscussionRowsTest, APageReplacesThePlaceholderSkipsKnownIdsAndGivesItsToken) {
  vt::ui::DiscussionRows rows;
  rows.show_placeholder("No comments yet.");
  EXPECT_TRUE(rows.holds_placeholder());
  auto token = rows.append_page(Record{{"items", {{{"id", "a"}}, {{"id", "b"}}}}, {"nextPageToken", "next"}});
  EXPECT_EQ(ids_of(rows), (std::vector<std::string>{"a", "b"})) << "the placeholder is not counted";
  EXPECT_EQ(token, std::optional<std::string>("next"));
  // A posted item listed again by a later page is left out; items without an id all stay.
  token =
      rows.append_page(Record{{"items", {{{"id", "b"}}, {{"id", "c"}}, Record::object(), Record::object()}}});
  EXPECT_EQ(ids_of(rows), (std::vector<std::string>{"a", "b", "c", "", ""}));
  EXPECT_EQ(token, std::nullopt) << "the last page";
  EXPECT_FALSE(rows.holds_placeholder());
}

TEST(DiscussionRowsTest, APostedItemGoesFirstAndARetryRowStaysLastUntilAPageComes) {
  vt::ui::DiscussionRows rows;
  rows.end_with_placeholder("Press F5 to try again.");
  EXPECT_TRUE(rows.holds_placeholder());
  rows.put_first(Record{{"id", "posted"}});
  EXPECT_EQ(ids_of(rows), std::vector<std::string>{"posted"}) << "a placeholder never stands beside an item";
  rows.end_with_placeholder("Press F5 to try again.");
  rows.end_with_placeholder("Press F5 to try again.");
  EXPECT_EQ(ids_of(rows), (std::vector<std::string>{"posted", "(placeholder)"})) << "one retry row, last";
  EXPECT_FALSE(rows.holds_placeholder());
  (void)rows.append_page(Record{{"items", {{{"id", "x"}}, {{"id", "posted"}}, {{"id", "y"}}}}});
  EXPECT_EQ(ids_of(rows), (std::vector<std::string>{"posted", "x", "y"}));
  // Rows replaced by a placeholder forget their ids.
  rows.show_placeholder("Comments are turned off.");
  EXPECT_EQ(ids_of(rows), std::vector<std::string>{"(placeholder)"});
  (void)rows.append_page(Record{{"items", {{{"id", "x"}}}}});
  EXPECT_EQ(ids_of(rows), std::vector<std::string>{"x"});
}

TEST(DiscussionRowsTest, EachEntryOfAHugePageIsLookedUpOnce) {
  // Comparing each entry with every row kept took minutes for 100,000 entries and froze the
  // window; with the ids in a set the pages below merge at once.
  Record items = Record::array();
  for (int i = 0; i < 100000; ++i) items.push_back(Record{{"id", "c" + std::to_string(i)}});
  const Record page{{"items", items}};
  vt::ui::DiscussionRows rows;
  (void)rows.append_page(page);
  (void)rows.append_page(page);
  rows.put_first(Record{{"id", "posted"}});
  (void)rows.append_page(Record{{"items", {{{"id", "posted"}}, {{"id", "c99999"}}, {{"id", "new"}}}}});
  ASSERT_EQ(rows.items().size(), 100002u);
  EXPECT_EQ(vt::get_string(*rows.items().front(), "id"), "posted");
  EXPECT_EQ(vt::get_string(*rows.items()[100000], "id"), "c99999");
  EXPECT_EQ(vt::get_string(*rows.items().back(), "id"), "new");
}

/// A page of `count` bare entries "<prefix>0", "<prefix>1" ... with a next-page token: a hostile
/// server's answer to a request for 20.
std::string flood(const std::string& prefix, int count) {
  Record items = Record::array();
  for (int i = 0; i < count; ++i) items.push_back(Record{{"id", prefix + std::to_string(i)}});
  return Record{{"items", std::move(items)}, {"nextPageToken", "more"}}.dump();
}

class CommentsDialogTest : public vt::test::LibraryApiTest {
 protected:
  void SetUp() override {
    LibraryApiTest::SetUp();
    account_.add_video(vt::test::FakeVideo{DIALOG_VIDEO, "Song"});
  }
  void TearDown() override {
    if (dialog_) dialog_->Destroy();
    vt::test::run_event_loop_for(10ms);
    api_.release();
    LibraryApiTest::TearDown();
  }

  /// Opens the comments dialog as the player does: no parent, shown modeless.
  CommentsDialog& open(std::shared_ptr<const vt::services::ApiService> api) {
    dialog_ = new CommentsDialog(nullptr, DIALOG_VIDEO, "Song &amp; dance", std::move(api),
                                 [this](const std::string& message, bool interrupt) {
                                   spoken_.push_back(message);
                                   interrupted_ = interrupted_ || interrupt;
                                 });
    dialog_->Show();
    return *dialog_;
  }
  CommentsDialog& open() { return open(service()); }
  /// Waits for the dialog's page or post in flight to be handled.
  bool settled() {
    return vt::test::run_event_loop_until([&] { return dialog_ && !dialog_->is_loading(); }, 20s);
  }
  std::string status() const { return vt::from_wx(dialog_->status_label()->GetLabel()); }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const auto& record : dialog_->comments_data()) out.push_back(vt::get_string(*record, "text"));
    return out;
  }
  /// The next entry dialog answers with `text` (none: cancelled).
  static vt::ScopedModalAnswerer typing(std::optional<std::string> text) {
    return vt::ScopedModalAnswerer([text](wxDialog& dialog) {
      if (!text) return static_cast<int>(wxID_CANCEL);
      dynamic_cast<CommentEntryDialog&>(dialog).text_ctrl->ChangeValue(vt::to_wx(*text));
      return static_cast<int>(wxID_OK);
    });
  }

  wxWeakRef<CommentsDialog> dialog_;
  std::vector<std::string> spoken_;
  bool interrupted_ = false;
};

TEST_F(CommentsDialogTest, PagesOfTwentyThreadsUntilTheLastPage) {
  for (int i = 0; i < 25; ++i)
    (void)account_.add_comment_thread(DIALOG_VIDEO, "viewer", "Comment " + std::to_string(i));
  CommentsDialog& dialog = open();
  EXPECT_EQ(vt::from_wx(dialog.GetTitle()), vt::_("dlg_comments_title", {{"title", "Song & dance"}}));
  EXPECT_FALSE(dialog.GetParent());
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return dialog.comments_data().size() == 20; }));
  EXPECT_EQ(status(), vt::_("comments_loaded_count", {{"count", "20"}}));
  EXPECT_TRUE(spoken_.empty()) << "a loaded page says nothing";
  ASSERT_TRUE(dialog.next_page_token());
  const auto asked = api_.requests_to("GET", "commentThreads");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].param("maxResults"), "20");
  EXPECT_EQ(asked[0].param("order"), "relevance");

  dialog.load_next_page();
  dialog.load_next_page();  // one page in flight at a time
  ASSERT_TRUE(settled());
  EXPECT_EQ(dialog.comments_data().size(), 25u);
  EXPECT_EQ(status(), vt::_("comments_loaded_count", {{"count", "25"}}));
  EXPECT_FALSE(dialog.next_page_token());
  dialog.load_next_page();  // the last page is in
  vt::test::run_event_loop_for(50ms);
  EXPECT_EQ(api_.requests_to("GET", "commentThreads").size(), 2u);
  EXPECT_FALSE(interrupted_);
}

TEST_F(CommentsDialogTest, CommentsTurnedOffOrNoneShowOnePlaceholderRowAndSayIt) {
  struct Case {
    bool disabled;
    std::string text;
  };
  for (const Case& c : {Case{false, vt::_("comments_none")}, Case{true, vt::_("comments_disabled")}}) {
    if (c.disabled) account_.disable_comments(DIALOG_VIDEO);
    spoken_.clear();
    CommentsDialog& dialog = open();
    ASSERT_TRUE(vt::test::run_event_loop_until([&] { return !dialog.comments_data().empty(); }));
    ASSERT_EQ(dialog.comments_data().size(), 1u);
    EXPECT_EQ(*dialog.comments_data()[0], (Record{{"is_placeholder", true}, {"text", c.text}}));
    EXPECT_EQ(status(), c.text);
    EXPECT_EQ(spoken_, std::vector<std::string>{c.text});
    dialog_->Destroy();
    vt::test::run_event_loop_for(10ms);
  }
}

TEST_F(CommentsDialogTest, AFailedFirstPageIsSaidAndF5AsksAgain) {
  (void)account_.add_comment_thread(DIALOG_VIDEO, "viewer", "First!");
  account_.fail("GET", "commentThreads", 1, vt::test::insufficient_permissions());
  CommentsDialog& dialog = open();
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return !spoken_.empty(); }));
  EXPECT_EQ(spoken_, std::vector<std::string>{vt::_("player_comments_failed")});
  EXPECT_EQ(status(), vt::_("player_comments_failed"));
  ASSERT_EQ(dialog.comments_data().size(), 1u) << "a row says how to try again";
  EXPECT_EQ(vt::get_string(*dialog.comments_data()[0], "text"), vt::_("comments_load_failed_retry"));

  EXPECT_TRUE(vt::test::send_key(dialog.add_comment_button(), WXK_F5));
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return texts() == std::vector<std::string>{"First!"}; }));
  EXPECT_EQ(status(), "1 comment loaded") << "one, in the singular";
  (void)vt::test::send_key(dialog.add_comment_button(), WXK_F5);
  vt::test::run_event_loop_for(50ms);
  EXPECT_EQ(api_.requests_to("GET", "commentThreads").size(), 2u) << "F5 only retries a failure";
}

TEST_F(CommentsDialogTest, WithoutAServiceThePageFails) {
  CommentsDialog& dialog = open(nullptr);
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return !spoken_.empty(); }));
  EXPECT_EQ(status(), vt::_("player_comments_failed"));
  EXPECT_FALSE(dialog.is_loading());
}

TEST_F(CommentsDialogTest, EscapeTheCloseButtonAndTheCloseBoxCloseAndDestroyIt) {
  enum class Act { escape, close_button, close_box };
  for (const Act act : {Act::escape, Act::close_button, Act::close_box}) {
    CommentsDialog& dialog = open();
    bool close_requested = false;
    dialog.Bind(wxEVT_CLOSE_WINDOW, [&](wxCloseEvent& event) {
      close_requested = true;
      event.Skip();
    });
    ASSERT_TRUE(vt::test::run_event_loop_until([&] { return !dialog.comments_data().empty(); }));
    switch (act) {
      case Act::escape:
        EXPECT_TRUE(vt::test::send_key(dialog.close_button(), WXK_ESCAPE));
        break;
      case Act::close_button:
        vt::test::press_button(dialog.close_button());
        break;
      case Act::close_box:
        dialog.Close();
        break;
    }
    EXPECT_TRUE(close_requested);
    EXPECT_TRUE(vt::test::run_event_loop_until([&] { return dialog_.get() == nullptr; }, 5s));
  }
}

TEST_F(CommentsDialogTest, PostingACommentReplacesThePlaceholderAndGoesFirst) {
  CommentsDialog& dialog = open();
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return !dialog.comments_data().empty(); }));
  ASSERT_EQ(texts(), std::vector<std::string>{vt::_("comments_none")});
  spoken_.clear();
  {
    const auto seam = typing("  First comment \n");
    vt::test::press_button(dialog.add_comment_button());
  }
  EXPECT_FALSE(dialog.add_comment_button()->IsEnabled()) << "disabled while it posts";
  EXPECT_EQ(status(), vt::_("comments_posting"));
  ASSERT_TRUE(settled());
  EXPECT_TRUE(dialog.add_comment_button()->IsEnabled());
  EXPECT_EQ(texts(), std::vector<std::string>{"First comment"}) << "one row: the placeholder is gone";
  EXPECT_EQ(account_.comment_texts(DIALOG_VIDEO), std::vector<std::string>{"First comment"});
  EXPECT_EQ(status(), vt::_("comments_comment_posted"));
  EXPECT_EQ(spoken_, std::vector<std::string>{vt::_("comments_comment_posted")});

  // Cancelled or blank: nothing is sent.
  spoken_.clear();
  {
    const auto seam = typing(std::nullopt);
    vt::test::press_button(dialog.add_comment_button());
  }
  EXPECT_TRUE(spoken_.empty());
  {
    const auto seam = typing(" \n\t");
    vt::test::press_button(dialog.add_comment_button());
  }
  EXPECT_EQ(spoken_, std::vector<std::string>{vt::_("comments_empty_text")});
  EXPECT_EQ(status(), vt::_("comments_comment_posted")) << "the status line stays";
  EXPECT_EQ(api_.requests_to("POST", "commentThreads").size(), 1u);
}

TEST_F(CommentsDialogTest, ACommentTypedWhileAPageLoadsIsPostedOnceItIsIn) {
  (void)account_.add_comment_thread(DIALOG_VIDEO, "viewer", "Older");
  api_.hold("commentThreads");
  CommentsDialog& dialog = open();
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return dialog.is_loading(); }));
  {
    const auto seam = typing("Kept, not lost");
    vt::test::press_button(dialog.add_comment_button());
  }
  EXPECT_EQ(status(), vt::_("comments_posting"));
  EXPECT_FALSE(dialog.add_comment_button()->IsEnabled());
  vt::test::run_event_loop_for(50ms);
  EXPECT_TRUE(api_.requests_to("POST", "commentThreads").empty()) << "one request at a time";
  api_.release();
  ASSERT_TRUE(vt::test::run_event_loop_until([&] {
    return texts() == std::vector<std::string>{"Kept, not lost", "Older"} && !dialog.is_loading();
  }));
  EXPECT_EQ(status(), vt::_("comments_comment_posted"));
  EXPECT_TRUE(dialog.add_comment_button()->IsEnabled());
}

TEST_F(CommentsDialogTest, ARefusedPostIsSaidAndChangesNothing) {
  (void)account_.add_comment_thread(DIALOG_VIDEO, "viewer", "Older");
  CommentsDialog& dialog = open();
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return texts().size() == 1 && !dialog.is_loading(); }));
  account_.refuse_writes();
  {
    const auto seam = typing("Refused");
    vt::test::press_button(dialog.add_comment_button());
  }
  ASSERT_TRUE(settled());
  const std::string refusal = vt::_("comments_post_failed_forbidden");
  EXPECT_EQ(status(), refusal);
  EXPECT_EQ(spoken_, std::vector<std::string>{refusal});
  EXPECT_TRUE(dialog.add_comment_button()->IsEnabled());
  EXPECT_EQ(texts(), std::vector<std::string>{"Older"});

  // A reply from the list is refused the same way and leaves the count.
  spoken_.clear();
  {
    const auto seam = typing("Me too");
    dialog.reply_to_comment(dialog.comments_data()[0]);
  }
  ASSERT_TRUE(settled());
  EXPECT_EQ(spoken_, std::vector<std::string>{refusal});
  EXPECT_EQ(vt::get_int(*dialog.comments_data()[0], "reply_count"), 0);
}

// A page that meets a withdrawn sign-in: the auth manager said it; the dialog's status line and
// its one row show that sentence, nothing more is said, and F5 asks nothing again.
TEST_F(CommentsDialogTest, APageThatMeetsAWithdrawnSignInIsOnlyShown) {
  (void)account_.add_comment_thread(DIALOG_VIDEO, "viewer", "Older");
  withdraw_sign_in_at("GET", "commentThreads");
  CommentsDialog& dialog = open();
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return sign_in_refusals_.load() == 1; }));
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return !dialog.comments_data().empty(); }));
  ASSERT_TRUE(settled());
  const std::string expired = vt::_("auth_sign_in_expired");
  EXPECT_EQ(status(), expired);
  EXPECT_TRUE(spoken_.empty()) << spoken_.front();
  EXPECT_EQ(texts(), std::vector<std::string>{expired});
  (void)vt::test::send_key(dialog.add_comment_button(), WXK_F5);
  vt::test::run_event_loop_for(50ms);
  EXPECT_EQ(api_.requests_to("GET", "commentThreads").size(), 1u) << "no retry of an ended sign-in";
}

// A post that meets a withdrawn sign-in (401, then a refresh refused for good): the auth
// manager ends the sign-in and says so; the dialog says nothing more and shows what was said.
// Each of the three roads of a post in a dialog of its own: after the first, a dialog whose
// sign-in ended sends nothing more.
TEST_F(CommentsDialogTest, APostThatMeetsAWithdrawnSignInIsOnlyShown) {
  (void)account_.add_comment_thread(DIALOG_VIDEO, "viewer", "Older");
  const std::string expired = vt::_("auth_sign_in_expired");
  const auto expect_only_shown = [&](wxStaticText* status_line) {
    EXPECT_EQ(vt::from_wx(status_line->GetLabel()), expired);
    EXPECT_TRUE(spoken_.empty()) << spoken_.front();
  };
  const auto open_loaded = [&]() -> CommentsDialog& {
    if (dialog_) dialog_->Destroy();
    vt::test::run_event_loop_for(10ms);
    CommentsDialog& dialog = open();
    EXPECT_TRUE(vt::test::run_event_loop_until([&] { return texts().size() == 1 && !dialog.is_loading(); }));
    return dialog;
  };

  CommentsDialog& first = open_loaded();
  withdraw_sign_in_at("POST", "commentThreads");
  {
    const auto seam = typing("Too late");
    vt::test::press_button(first.add_comment_button());
  }
  ASSERT_TRUE(settled());
  EXPECT_EQ(sign_in_refusals_.load(), 1);
  expect_only_shown(first.status_label());
  EXPECT_TRUE(first.add_comment_button()->IsEnabled());
  EXPECT_EQ(texts(), std::vector<std::string>{"Older"});

  // A reply from the list, and one from the comment's details, the same way.
  CommentsDialog& second = open_loaded();
  withdraw_sign_in_at("POST", "comments");
  {
    const auto seam = typing("Me too");
    second.reply_to_comment(second.comments_data()[0]);
  }
  ASSERT_TRUE(settled());
  EXPECT_EQ(sign_in_refusals_.load(), 2);
  expect_only_shown(second.status_label());
  EXPECT_EQ(vt::get_int(*second.comments_data()[0], "reply_count"), 0);

  CommentsDialog& third = open_loaded();
  withdraw_sign_in_at("POST", "comments");
  ModalDialogAnswer answer([&](wxDialog& shown) {
    auto& details = dynamic_cast<CommentDetailsDialog&>(shown);
    vt::test::run_event_loop_until([&] { return !details.replies_data().empty(); });
    {
      const auto seam = typing("Still here");
      vt::test::press_button(details.reply_button());
    }
    vt::test::run_event_loop_until([&] { return !details.is_loading_replies(); });
    EXPECT_EQ(sign_in_refusals_.load(), 3);
    expect_only_shown(details.status_label());
    vt::test::press_button(details.close_button());
  });
  third.show_comment_details(third.comments_data()[0]);
  ASSERT_TRUE(answer.answered());
}

// Once a page or a post has met the ended sign-in, the dialog asks nothing more with it while
// it is open: neither the next page its list asks for, nor the first page again, nor a post
// or a reply (whose text is not asked for: the sign-in's end is shown and said instead). A
// dialog opened again after a new sign-in reads with the new one.
TEST_F(CommentsDialogTest, AfterTheSignInEndedTheDialogAsksNothingMore) {
  for (int i = 0; i < 25; ++i)
    (void)account_.add_comment_thread(DIALOG_VIDEO, "viewer", "Comment " + std::to_string(i));
  const std::string expired = vt::_("auth_sign_in_expired");
  const auto asked = [&] {
    return count("GET", "commentThreads") + count("GET", "comments") + count("POST", "commentThreads") +
           count("POST", "comments");
  };
  const auto expect_nothing_asked = [&](CommentsDialog& dialog) {
    const std::size_t before = asked();
    dialog.load_next_page();
    (void)vt::test::send_key(dialog.add_comment_button(), WXK_F5);
    vt::test::run_event_loop_for(50ms);
    EXPECT_FALSE(dialog.is_loading());
    int entries = 0;
    vt::ScopedModalAnswerer no_entry([&](wxDialog&) {
      ++entries;
      return static_cast<int>(wxID_CANCEL);
    });
    spoken_.clear();
    vt::test::press_button(dialog.add_comment_button());
    if (!dialog.comments_data().empty() && !vt::get_bool(*dialog.comments_data()[0], "is_placeholder"))
      dialog.reply_to_comment(dialog.comments_data()[0]);
    vt::test::run_event_loop_for(50ms);
    EXPECT_EQ(entries, 0) << "no text is asked for a post that cannot be sent";
    EXPECT_FALSE(spoken_.empty());
    for (const std::string& said : spoken_) EXPECT_EQ(said, expired);
    EXPECT_EQ(status(), expired);
    EXPECT_EQ(asked(), before) << "nothing asked with the ended sign-in";
  };

  // The first page meets it.
  withdraw_sign_in_at("GET", "commentThreads");
  CommentsDialog& first = open();
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return sign_in_refusals_.load() == 1; }));
  ASSERT_TRUE(settled());
  EXPECT_EQ(texts(), std::vector<std::string>{expired});
  expect_nothing_asked(first);

  // A later page meets it.
  dialog_->Destroy();
  vt::test::run_event_loop_for(10ms);
  CommentsDialog& second = open();
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return texts().size() == 20 && !second.is_loading(); }));
  withdraw_sign_in_at("GET", "commentThreads");
  second.load_next_page();
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return sign_in_refusals_.load() == 2; }));
  ASSERT_TRUE(settled());
  EXPECT_EQ(texts().back(), expired);
  expect_nothing_asked(second);

  // Opened again with a new sign-in: the dialog reads with it.
  dialog_->Destroy();
  vt::test::run_event_loop_for(10ms);
  CommentsDialog& again = open(
      std::make_shared<vt::services::YoutubeApiService>(credentials(1h, "ya29.new-sign-in"), settings()));
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return texts().size() == 20 && !again.is_loading(); }));
  const auto pages = api_.requests_to("GET", "commentThreads");
  EXPECT_EQ(pages.back().header("Authorization"), "Bearer ya29.new-sign-in");
}

TEST_F(CommentsDialogTest, AReplyFromTheListRaisesTheCommentsReplyCount) {
  const std::string thread = account_.add_comment_thread(DIALOG_VIDEO, "viewer", "Question?");
  CommentsDialog& dialog = open();
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return texts().size() == 1 && !dialog.is_loading(); }));
  const vt::ui::SharedDiscussionItem comment = dialog.comments_data()[0];
  {
    const auto seam = typing("An answer");
    dialog.reply_to_comment(comment);
  }
  EXPECT_TRUE(dialog.add_comment_button()->IsEnabled()) << "a list reply disables nothing";
  ASSERT_TRUE(settled());
  EXPECT_EQ(vt::get_int(*comment, "reply_count"), 1);
  EXPECT_EQ(dialog.comments_data().size(), 1u) << "no new row";
  EXPECT_EQ(account_.reply_texts(thread), std::vector<std::string>{"An answer"});
  EXPECT_EQ(spoken_, std::vector<std::string>{vt::_("comments_reply_posted")});
}

// The list has the focus before its rows come: the first comment takes the cursor as they come,
// and each posted comment or reply takes it as it is put first, so the screen reader reads the
// comment the user has just written rather than the one that now stands on the row before.
TEST_F(CommentsDialogTest, TheCursorStartsOnTheFirstCommentAndGoesToWhatIsPosted) {
  (void)account_.add_comment_thread(DIALOG_VIDEO, "viewer", "Third", {"Old reply"});
  (void)account_.add_comment_thread(DIALOG_VIDEO, "viewer", "Second");
  (void)account_.add_comment_thread(DIALOG_VIDEO, "viewer", "First");
  CommentsDialog& dialog = open();
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return texts().size() == 3 && !dialog.is_loading(); }));
  vt::ui::CommentsListCtrl* list = dialog.comments_list_ctrl();
  const auto cursor_text = [&] {
    const vt::ui::SharedDiscussionItem item = list->selected_comment();
    return item ? vt::get_string(*item, "text") : std::string("(none)");
  };
  EXPECT_EQ(list->GetFirstSelected(), 0);
  EXPECT_EQ(list->GetFocusedItem(), 0);
  EXPECT_EQ(cursor_text(), "First");

  // On the third comment, a comment is posted: the cursor goes to it, not to the row number.
  list->move_cursor_to(2);
  {
    const auto seam = typing("Mine");
    vt::test::press_button(dialog.add_comment_button());
  }
  ASSERT_TRUE(settled());
  ASSERT_EQ(texts(), (std::vector<std::string>{"Mine", "First", "Second", "Third"}));
  EXPECT_EQ(list->GetFocusedItem(), 0);
  EXPECT_EQ(list->GetFirstSelected(), 0);
  EXPECT_EQ(cursor_text(), "Mine");

  // A reply from the list: no row of its own, so the cursor goes to the comment it answers.
  const vt::ui::SharedDiscussionItem third = dialog.comments_data()[3];
  {
    const auto seam = typing("Answer");
    dialog.reply_to_comment(third);
  }
  ASSERT_TRUE(settled());
  EXPECT_EQ(list->selected_comment(), third);

  // In the details the first reply takes the cursor as the page comes, and a reply posted there
  // takes it as it goes first.
  std::string first_reply;
  std::string after_post;
  long after_post_row = -1;
  ModalDialogAnswer answer([&](wxDialog& shown) {
    auto& details = dynamic_cast<CommentDetailsDialog&>(shown);
    vt::ui::RepliesListCtrl* replies = details.replies_list_ctrl();
    const auto reply_text = [&] {
      const vt::ui::SharedDiscussionItem item = replies->selected_reply();
      return item ? vt::get_string(*item, "text") : std::string("(none)");
    };
    vt::test::run_event_loop_until(
        [&] { return details.replies_data().size() == 2 && !details.is_loading_replies(); });
    first_reply = reply_text();
    replies->move_cursor_to(1);
    {
      const auto seam = typing("Posted here");
      vt::test::press_button(details.reply_button());
    }
    vt::test::run_event_loop_until(
        [&] { return details.replies_data().size() == 3 && !details.is_loading_replies(); });
    after_post = reply_text();
    after_post_row = replies->GetFocusedItem();
    vt::test::send_key(details.comment_text(), WXK_ESCAPE);
  });
  dialog.show_comment_details(third);
  ASSERT_TRUE(answer.answered());
  EXPECT_EQ(first_reply, "Old reply");
  EXPECT_EQ(after_post, "Posted here");
  EXPECT_EQ(after_post_row, 0);
}

TEST_F(CommentsDialogTest, DetailsShowTheCommentAndPageItsReplies) {
  std::vector<std::string> many;
  for (int i = 0; i < 21; ++i) many.push_back("Reply " + std::to_string(i));
  const std::string thread =
      account_.add_comment_thread(DIALOG_VIDEO, "asker", "See https://example.com/x now", many);
  CommentsDialog& dialog = open();
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return texts().size() == 1 && !dialog.is_loading(); }));
  const vt::ui::SharedDiscussionItem comment = dialog.comments_data()[0];

  std::vector<std::string> details;
  std::string shown_text;
  std::vector<std::string> first_page;
  std::vector<std::string> after_post;
  std::vector<std::string> after_next_page;
  bool token_kept = false;
  ModalDialogAnswer answer([&](wxDialog& shown) {
    auto& details_dialog = dynamic_cast<CommentDetailsDialog&>(shown);
    EXPECT_EQ(details_dialog.GetParent(), &dialog);
    for (unsigned i = 0; i < details_dialog.details_list()->GetCount(); ++i)
      details.push_back(vt::from_wx(details_dialog.details_list()->GetString(i)));
    shown_text = vt::from_wx(details_dialog.comment_text()->GetValue());
    const auto reply_texts = [&] {
      std::vector<std::string> out;
      for (const auto& r : details_dialog.replies_data()) out.push_back(vt::get_string(*r, "text"));
      return out;
    };
    vt::test::run_event_loop_until([&] { return details_dialog.replies_data().size() == 20; });
    first_page = reply_texts();
    {
      const auto seam = typing("Posted here");
      vt::test::press_button(details_dialog.reply_button());
    }
    vt::test::run_event_loop_until([&] { return !details_dialog.is_loading_replies(); });
    after_post = reply_texts();
    token_kept = details_dialog.next_reply_page_token().has_value();
    details_dialog.load_next_reply_page();
    vt::test::run_event_loop_until(
        [&] { return !details_dialog.is_loading_replies() && details_dialog.replies_data().size() > 21; });
    after_next_page = reply_texts();
    vt::test::send_key(details_dialog.comment_text(), WXK_ESCAPE);
  });
  dialog.show_comment_details(comment);
  ASSERT_TRUE(answer.answered());
  ASSERT_EQ(details.size(), 7u);
  EXPECT_EQ(details[0], vt::_("comments_detail_author") + " @asker");
  EXPECT_EQ(details[4], vt::_("comments_detail_replies") + " 21");
  EXPECT_EQ(details[5], vt::_("comments_item_link") + ": " + vt::get_string(*comment, "comment_url"));
  EXPECT_EQ(shown_text, "See https://example.com/x now");
  ASSERT_EQ(first_page.size(), 20u);
  EXPECT_EQ(first_page[0], "Reply 0");
  ASSERT_EQ(after_post.size(), 21u);
  EXPECT_EQ(after_post[0], "Posted here");
  EXPECT_TRUE(token_kept) << "the remaining replies can still be read";
  // The next page lists the last reply and the one posted here; only the first is new.
  EXPECT_EQ(after_next_page.size(), 22u);
  EXPECT_EQ(after_next_page.back(), "Reply 20");
  EXPECT_EQ(std::count(after_next_page.begin(), after_next_page.end(), "Posted here"), 1);
  // The comment counts the reply posted here, and its row in the comments list says so.
  EXPECT_EQ(vt::get_int(*comment, "reply_count"), 22);
  const auto* list = dialog.comments_list_ctrl();
  bool row_says = false;
  for (long column = 0; column < 8; ++column)
    row_says = row_says || list->OnGetItemText(0, column) == vt::_("comments_replies_count", {{"count", 22}});
  EXPECT_TRUE(row_says) << "the comment's row still says the count it had";
  EXPECT_EQ(account_.reply_texts(thread).back(), "Posted here");
}

// Each key one target: a heading that kept its own key besides its list's would have the
// toolkit take the two in turn, the heading's landing on the list's frame.
TEST_F(CommentsDialogTest, EachListsHeadingHandsItsAltKeyToTheListAlone) {
  (void)account_.add_comment_thread(DIALOG_VIDEO, "asker", "Any replies?", {"One"});
  CommentsDialog& dialog = open();
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return texts().size() == 1 && !dialog.is_loading(); }));
  struct Heading {
    std::string shown;      // the heading's text
    std::string own_key;    // the key the heading answers itself
    std::string list_key;   // the key its list answers
    std::string list_name;  // what the list is read as
  };
  const auto heading_of = [](wxStaticText* label, wxWindow* list) {
    return Heading{vt::from_wx(label->GetLabelText()), vt::test::label_own_alt_key(label),
                   vt::platform::bound_mnemonic(list), vt::platform::native_accessible_name(list)};
  };
  const Heading comments = heading_of(dialog.info_label(), dialog.comments_list_ctrl());
  Heading replies;
  ModalDialogAnswer answer([&](wxDialog& shown) {
    auto& details = dynamic_cast<CommentDetailsDialog&>(shown);
    // The replies' page first: a worker still fetching it would hand its answer to a program
    // that has ended.
    EXPECT_TRUE(vt::test::run_event_loop_until(
        [&] { return !details.replies_data().empty() && !details.is_loading_replies(); }));
    replies = heading_of(details.replies_label(), details.replies_list_ctrl());
    vt::test::send_key(details.comment_text(), WXK_ESCAPE);
  });
  dialog.show_comment_details(dialog.comments_data()[0]);
  ASSERT_TRUE(answer.answered());
  const std::pair<Heading, std::string> cases[] = {
      {comments, vt::_("dlg_comments_title", {{"title", "Song & dance"}})},
      {replies, vt::_("comments_replies_label")}};
  for (const auto& [heading, text] : cases) {
    EXPECT_EQ(heading.shown, text);
    EXPECT_EQ(heading.own_key, "") << text << ": the heading answers its key itself too";
    EXPECT_FALSE(heading.list_key.empty()) << text;
    EXPECT_EQ(heading.list_name, text + " Alt+" + heading.list_key);
  }
}

TEST_F(CommentsDialogTest, ACommentWithoutRepliesAsksForNone) {
  (void)account_.add_comment_thread(DIALOG_VIDEO, "viewer", "Lonely");
  CommentsDialog& dialog = open();
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return texts().size() == 1 && !dialog.is_loading(); }));
  std::vector<std::string> rows;
  std::string status_text = "unset";
  ModalDialogAnswer answer([&](wxDialog& shown) {
    auto& details_dialog = dynamic_cast<CommentDetailsDialog&>(shown);
    vt::test::run_event_loop_until([&] { return !details_dialog.replies_data().empty(); });
    for (const auto& r : details_dialog.replies_data()) rows.push_back(vt::get_string(*r, "text"));
    status_text = vt::from_wx(details_dialog.replies_status_label()->GetLabel());
    vt::test::press_button(details_dialog.close_button());
  });
  dialog.show_comment_details(dialog.comments_data()[0]);
  EXPECT_EQ(rows, std::vector<std::string>{vt::_("comments_no_replies")});
  EXPECT_EQ(status_text, "");
  EXPECT_TRUE(api_.requests_to("GET", "comments").empty());
}

TEST_F(CommentsDialogTest, AFloodOfThreadsOrRepliesKeepsTheTwentyAsked) {
  api_.route("GET", "commentThreads", {vt::test::FakeResponse(200, flood("Ugthread", 100000))});
  api_.route("GET", "comments", {vt::test::FakeResponse(200, flood("Ugreply", 100000))});
  CommentsDialog& dialog = open();
  ASSERT_TRUE(vt::test::run_event_loop_until(
      [&] { return !dialog.comments_data().empty() && !dialog.is_loading(); }, 20s));
  ASSERT_EQ(dialog.comments_data().size(), 20u);
  EXPECT_EQ(vt::get_string(*dialog.comments_data()[19], "id"), "Ugthread19");
  EXPECT_EQ(status(), vt::_("comments_loaded_count", {{"count", "20"}}));

  // The replies of one: the details dialog keeps the twenty asked as well.
  const vt::ui::SharedDiscussionItem comment = dialog.comments_data()[0];
  (*comment)["reply_count"] = 100000;
  std::vector<std::string> replies;
  ModalDialogAnswer answer([&](wxDialog& shown) {
    auto& details = dynamic_cast<CommentDetailsDialog&>(shown);
    vt::test::run_event_loop_until(
        [&] { return !details.replies_data().empty() && !details.is_loading_replies(); }, 20s);
    for (const auto& reply : details.replies_data()) replies.push_back(vt::get_string(*reply, "id"));
    vt::test::press_button(details.close_button());
  });
  dialog.show_comment_details(comment);
  ASSERT_TRUE(answer.answered());
  ASSERT_EQ(replies.size(), 20u);
  EXPECT_EQ(replies.front(), "Ugreply0");
  EXPECT_EQ(replies.back(), "Ugreply19");
}

// A comment posted after the first page failed stands first, and the row that says how to ask
// again stays under it: its focus, or F5, asks for the first page until one comes.
TEST_F(CommentsDialogTest, AfterAFailedFirstPageAPostKeepsAskingForThePage) {
  enum class Ask { f5, focus };
  for (const Ask ask : {Ask::f5, Ask::focus}) {
    const std::string older = ask == Ask::f5 ? "Older" : "Oldest";
    const std::string mine = ask == Ask::f5 ? "Mine" : "Mine too";
    (void)account_.add_comment_thread(DIALOG_VIDEO, "viewer", older);
    account_.fail("GET", "commentThreads",
                  static_cast<int>(api_.requests_to("GET", "commentThreads").size()) + 1,
                  vt::test::insufficient_permissions());
    spoken_.clear();
    CommentsDialog& dialog = open();
    ASSERT_TRUE(vt::test::run_event_loop_until([&] { return !spoken_.empty() && !dialog.is_loading(); }));
    const std::string retry = vt::_("comments_load_failed_retry");
    ASSERT_EQ(texts(), std::vector<std::string>{retry});
    {
      const auto seam = typing(mine);
      vt::test::press_button(dialog.add_comment_button());
    }
    ASSERT_TRUE(settled());
    EXPECT_EQ(texts(), (std::vector<std::string>{mine, retry})) << "the retry row stays";
    EXPECT_EQ(status(), vt::_("comments_comment_posted"));

    const std::size_t asked = api_.requests_to("GET", "commentThreads").size();
    if (ask == Ask::f5) {
      EXPECT_TRUE(vt::test::send_key(dialog.add_comment_button(), WXK_F5));
    } else {
      dialog.comments_list_ctrl()->move_cursor_to(1);
    }
    ASSERT_TRUE(settled());
    const auto requests = api_.requests_to("GET", "commentThreads");
    ASSERT_EQ(requests.size(), asked + 1);
    EXPECT_FALSE(requests.back().params.count("pageToken")) << "the first page";
    // The page lists the posted comment too: it stays once, first.
    const std::vector<std::string> shown = texts();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), mine);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), mine), 1);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), retry), 0);
    EXPECT_NE(std::find(shown.begin(), shown.end(), older), shown.end());
    EXPECT_EQ(status(), vt::_("comments_loaded_count", {{"count", std::to_string(shown.size())}}));
    dialog_->Destroy();
    vt::test::run_event_loop_for(10ms);
  }
}

TEST_F(CommentsDialogTest, AfterAFailedFirstReplyPageAReplyKeepsAskingForThePage) {
  const std::string thread = account_.add_comment_thread(DIALOG_VIDEO, "asker", "Why?", {"Because"});
  CommentsDialog& dialog = open();
  ASSERT_TRUE(vt::test::run_event_loop_until([&] { return texts().size() == 1 && !dialog.is_loading(); }));
  account_.fail("GET", "comments", 1, vt::test::insufficient_permissions());
  const std::string retry = vt::_("comments_load_failed_retry");
  std::vector<std::string> failed, after_post, after_f5;
  ModalDialogAnswer answer([&](wxDialog& shown) {
    auto& details = dynamic_cast<CommentDetailsDialog&>(shown);
    const auto reply_texts = [&] {
      std::vector<std::string> out;
      for (const auto& r : details.replies_data()) out.push_back(vt::get_string(*r, "text"));
      return out;
    };
    vt::test::run_event_loop_until(
        [&] { return !details.replies_data().empty() && !details.is_loading_replies(); });
    failed = reply_texts();
    {
      const auto seam = typing("Posted here");
      vt::test::press_button(details.reply_button());
    }
    vt::test::run_event_loop_until([&] { return !details.is_loading_replies(); });
    after_post = reply_texts();
    // The post hands the focus to the replies list, and a row focused near the list's end asks
    // for the page by itself when its focus comes after the post: then F5 has nothing to ask.
    if (after_post.size() == 2 && after_post.back() == retry)
      vt::test::send_key(details.reply_button(), WXK_F5);
    vt::test::run_event_loop_until(
        [&] { return !details.is_loading_replies() && reply_texts().size() == 2; });
    after_f5 = reply_texts();
    vt::test::press_button(details.close_button());
  });
  dialog.show_comment_details(dialog.comments_data()[0]);
  ASSERT_TRUE(answer.answered());
  EXPECT_EQ(failed, std::vector<std::string>{retry});
  const std::vector<std::vector<std::string>> after_post_choices{{"Posted here", retry},
                                                                 {"Posted here", "Because"}};
  EXPECT_NE(std::find(after_post_choices.begin(), after_post_choices.end(), after_post),
            after_post_choices.end())
      << "the retry row stays until the page is asked for again: " << ::testing::PrintToString(after_post);
  EXPECT_EQ(after_f5, (std::vector<std::string>{"Posted here", "Because"}))
      << "the first page came, and the reply it lists again is left out";
  EXPECT_EQ(api_.requests_to("GET", "comments").size(), 2u);
  EXPECT_EQ(account_.reply_texts(thread), (std::vector<std::string>{"Because", "Posted here"}));
}

}  // namespace
