// SPDX-License-Identifier: MIT
// The comments list and the replies list in real windows, fed page by page from the loopback
// Data API fake the way their dialogs feed them: the next page is asked for on the last two
// rows only, Enter and the menu entries reach the dialog with the record the user means (the
// very record the dialog holds), placeholders are never acted on, and Escape closes the
// dialog.
#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <memory>
#include <string>
#include <vector>

#include "core/translations.h"
#include "platform/gui/accessible_name.h"
#include "security/oauth_credentials.h"
#include "services/youtube/api.h"
#include "services/youtube/comments.h"
#include "support/fake_google.h"
#include "support/fake_youtube_account.h"
#include "support/gui_support.h"
#include "ui/comments/presentation.h"
#include "ui/lists/discussion_list_ctrl.h"
#include "utils/gui/wx_text.h"

namespace {

using vt::_;
using vt::Record;
using vt::ui::DiscussionItems;
using vt::ui::SharedDiscussionItem;

// The same id registers the video in the fake account and goes into every request and record built
// here, so the fake finds the threads that belong to it.
constexpr const char* VIDEO = "otterVid001";

// Requests go to the fake through base_url. The expiry lies an hour ahead so that the token counts
// as current for the whole test and needs no refresh; the token address does not point at the
// fake.
std::shared_ptr<const vt::services::YoutubeApiService> signed_in(const vt::test::FakeYoutubeApi& api) {
  vt::security::CredentialsFields fields;
  fields.token = "ya29.comments";
  fields.token_uri = "https://127.0.0.1:1/token";
  fields.client_id = "client";
  fields.expiry = vt::security::utc_now() + std::chrono::hours(1);
  vt::services::ApiSettings settings;
  settings.base_url = api.base_url();
  return std::make_shared<vt::services::YoutubeApiService>(
      std::make_shared<vt::security::OAuthCredentials>(fields), settings);
}

// GetItemLabel keeps mnemonic markers, so the result compares directly with the raw translated
// strings.
std::vector<std::string> labels(wxMenu* menu) {
  std::vector<std::string> out;
  for (wxMenuItem* item : menu->GetMenuItems()) out.push_back(item->GetItemLabel().utf8_string());
  return out;
}

// Sends the menu event straight to the menu, without popping it up. ProcessEvent is synchronous,
// so whatever the entry's handler records is there on return. The index must lie within the menu's
// items.
void choose_entry(wxMenu* menu, std::size_t index) {
  wxMenuItem* item = menu->GetMenuItems()[index];
  wxCommandEvent event(wxEVT_MENU, item->GetId());
  event.SetEventObject(menu);
  menu->ProcessEvent(event);
}

/// What the dialogs do with a page: fetch it (here at once, on the GUI thread), make items,
/// append them and hand the whole sequence over. Every other call is written down with the id
/// of the record it got.
class Dialog : public vt::ui::CommentsListOwner, public vt::ui::RepliesListOwner {
 public:
  std::shared_ptr<const vt::services::YoutubeApiService> service;
  std::string parent_id;  // the replies' comment; empty: the video's comments
  // The records are shared, not copied: the lists receive these pointers, and the tests compare
  // pointers to prove that an action got this very record.
  DiscussionItems rows;
  // Empty both before the first page and after the last one; load() tells the two apart by whether
  // there are rows yet.
  std::optional<std::string> token;
  // Counts what the list asked for, including asks that load() turns down. Compare it with the
  // fake's request log to see what was really fetched.
  int load_calls = 0;
  std::vector<std::string> calls;
  // Filled by note() only. close_dialog writes to calls alone, so the two vectors need not line up
  // by index.
  std::vector<SharedDiscussionItem> records;
  // Both stay null until a test creates the list, and hand_over skips a null one. The window
  // passed as parent owns the list, so nothing is deleted through these pointers.
  vt::ui::CommentsListCtrl* comments = nullptr;
  vt::ui::RepliesListCtrl* replies = nullptr;

  // Both owner interfaces end in the same loader; parent_id decides whether it fetches comments or
  // replies.
  void load_next_page() override { load(); }
  void load_next_reply_page() override { load(); }

  void show_comment_details(const SharedDiscussionItem& c) override { note("show_comment_details", c); }
  void copy_comment_text(const SharedDiscussionItem& c) override { note("copy_comment_text", c); }
  void copy_comment_details(const SharedDiscussionItem& c) override { note("copy_comment_details", c); }
  void copy_comment_link(const SharedDiscussionItem& c) override { note("copy_comment_link", c); }
  void copy_author_channel(const SharedDiscussionItem& c) override { note("copy_author_channel", c); }
  void reply_to_comment(const SharedDiscussionItem& c) override { note("reply_to_comment", c); }
  void open_comment(const SharedDiscussionItem& c) override { note("open_comment", c); }
  void open_author_channel(const SharedDiscussionItem& c) override { note("open_author_channel", c); }
  void close_dialog(int code) override { calls.push_back("close_dialog " + std::to_string(code)); }
  void copy_reply_text(const SharedDiscussionItem& r) override { note("copy_reply_text", r); }
  void copy_reply_details(const SharedDiscussionItem& r) override { note("copy_reply_details", r); }
  void copy_reply_link(const SharedDiscussionItem& r) override { note("copy_reply_link", r); }
  void copy_reply_author_channel(const SharedDiscussionItem& r) override {
    note("copy_reply_author_channel", r);
  }
  void open_reply(const SharedDiscussionItem& r) override { note("open_reply", r); }
  void open_reply_author_channel(const SharedDiscussionItem& r) override {
    note("open_reply_author_channel", r);
  }

  // With no record named, the list decides by itself where the cursor stays; a named one is meant
  // to take the cursor.
  void hand_over(const SharedDiscussionItem& cursor_to = nullptr) {
    if (comments != nullptr) comments->update_comments(rows, cursor_to);
    if (replies != nullptr) replies->update_replies(rows, cursor_to);
  }

 private:
  void load() {
    // Counted ahead of the guard below, so a refused ask still shows up in the tests.
    ++load_calls;
    // Rows without a token mean that the last page is in. Testing rows first lets the very first
    // page through, which has no token either. A lone placeholder counts as a row, so an ask made
    // on it fetches nothing.
    if (!rows.empty() && (!token || token->empty())) return;
    const auto page = parent_id.empty() ? vt::services::get_comments(VIDEO, service, 20, token)
                                        : vt::services::get_comment_replies(parent_id, service, 20, token);
    // A failed assertion leaves only load(): the rows and token stay as they were, no update
    // reaches the list, and the calling test runs on.
    ASSERT_TRUE(page.has_value());
    for (const Record& item : (*page)["items"]) {
      // Pages are appended and earlier pointers are left alone, so a menu or a cursor tied to an
      // older record still refers to a live row.
      rows.push_back(std::make_shared<Record>(parent_id.empty() ? vt::ui::normalize_comment(item, VIDEO)
                                                                : vt::ui::normalize_reply(item, VIDEO)));
    }
    // Anything but a string ends the paging: the token becomes empty and the next load() stops at
    // its guard.
    token = (*page)["nextPageToken"].is_string() ? std::optional((*page)["nextPageToken"].get<std::string>())
                                                 : std::nullopt;
    // Runs before load() returns, so a test can check the new rows right after the cursor move
    // that asked for them.
    hand_over();
  }
  // The item must not be null, as its id is read at once. Keeping the pointer as well lets a test
  // tell the same record from an equal copy.
  void note(const std::string& what, const SharedDiscussionItem& item) {
    calls.push_back(what + " " + vt::get_string(*item, "id"));
    records.push_back(item);
  }
};

class DiscussionListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The video has to exist before threads are added to it.
    account.add_video(vt::test::FakeVideo{VIDEO, "Otters at play"});
    // These 25 threads and the one added below make 26, which pages of 20 split into 20 and 6. The
    // tests find the newest thread at row 0 and "viewer0", the oldest, at row 25.
    for (int i = 0; i < 25; ++i) {
      (void)account.add_comment_thread(VIDEO, "viewer" + std::to_string(i), "Comment " + std::to_string(i));
    }
    std::vector<std::string> reply_texts;
    // 23 replies make two pages as well, of 20 and 3.
    for (int i = 0; i < 23; ++i) reply_texts.push_back("Reply " + std::to_string(i));
    thread = account.add_comment_thread(VIDEO, "fan", "Best <b>song</b> & video", reply_texts);
    dialog.service = signed_in(api);
    frame = new wxFrame(nullptr, wxID_ANY, "Comments", wxDefaultPosition, wxSize(900, 500));
  }
  // Destroying the frame also takes its child windows, which is why no test deletes a list.
  void TearDown() override { frame->Destroy(); }

  // Returns an empty list that the dialog already knows, so the next load fills it. The frame is
  // shown before the list asks for the focus.
  vt::ui::CommentsListCtrl* comments_list() {
    auto* list = new vt::ui::CommentsListCtrl(frame, dialog);
    dialog.comments = list;
    frame->Show();
    list->SetFocus();
    return list;
  }
  // Counts the HTTP requests that reached the fake, as opposed to dialog.load_calls, which counts
  // asks.
  [[nodiscard]] std::size_t thread_requests() const {
    return api.requests_to("GET", "commentThreads").size();
  }

  vt::test::FakeYoutubeApi api;
  // Bound to an object obtained from api, so api has to be declared, and thus constructed, before
  // it.
  vt::test::FakeYoutubeAccount& account = api.serve_account();
  // Id of the comment with 23 replies; the replies tests use it as parent_id.
  std::string thread;
  Dialog dialog;
  wxFrame* frame = nullptr;
};

TEST_F(DiscussionListTest, TheNextPageIsAskedForOnTheLastTwoRowsOnly) {
  auto* list = comments_list();
  dialog.load_next_page();  // the dialog's first page
  ASSERT_EQ(list->GetItemCount(), 20);
  EXPECT_EQ(list->OnGetItemText(0, 1), "Best <b>song</b> & video") << "the fake's HTML, cleaned";
  // A count says what it counts: a row read aloud is no list of bare numbers.
  EXPECT_EQ(list->OnGetItemText(0, 3), "23 replies");

  // Rows 0 to 17 of 20 lie before the last two (18 and 19), so the count stays at the one load
  // made by hand above.
  for (long row = 0; row < 18; ++row) list->move_cursor_to(row);
  EXPECT_EQ(dialog.load_calls, 1);
  EXPECT_EQ(thread_requests(), 1u);

  list->move_cursor_to(18);  // one of the last two rows: the second page
  EXPECT_EQ(dialog.load_calls, 2);
  // 20 rows from the first page and 6 from the second.
  ASSERT_EQ(list->GetItemCount(), 26);
  EXPECT_EQ(list->GetFocusedItem(), 18) << "the cursor stays on its row when a page is appended";
  EXPECT_EQ(list->OnGetItemText(25, 0), "@viewer0");
  EXPECT_EQ(list->comments_data(), dialog.rows) << "the list holds the dialog's very records";

  // On the last page every move between the last two rows asks again; the dialog says no.
  list->move_cursor_to(24);
  // With 26 rows the last two are 24 and 25. Each of the three moves asks once, which takes
  // load_calls from 2 to 5, while the spent token keeps the requests at 2.
  list->move_cursor_to(25);
  list->move_cursor_to(24);
  EXPECT_EQ(dialog.load_calls, 5);
  EXPECT_EQ(thread_requests(), 2u);
  const auto requests = api.requests_to("GET", "commentThreads");
  EXPECT_FALSE(requests[0].params.count("pageToken"));
  EXPECT_FALSE(requests[1].param("pageToken").empty()) << "the second page by its token";
}

TEST_F(DiscussionListTest, AnEmptyListNeverAsksAndAOneRowListAsksOnItsRow) {
  auto* list = comments_list();
  // There is no row 0 to move to, so the move must not turn into a page request.
  list->move_cursor_to(0);
  EXPECT_EQ(dialog.load_calls, 0);
  dialog.rows = {std::make_shared<Record>(vt::ui::discussion_placeholder("No comments yet."))};
  dialog.hand_over();
  list->move_cursor_to(0);
  // Row 0 is among the last two although there is just one row. The ask is counted, but load()
  // returns at its guard because a row exists and no token does.
  EXPECT_EQ(dialog.load_calls, 1);
}

TEST_F(DiscussionListTest, EnterOpensTheDetailsOfTheRowMeantAndNeverOfAPlaceholder) {
  auto* list = comments_list();
  dialog.load_next_page();
  // No row selected, the cursor on row 2: Enter means row 2.
  list->UnselectAll();
  // Focus moves the cursor without selecting. The selection had to be cleared first because a
  // selected row takes precedence over the cursor's.
  list->Focus(2);
  EXPECT_TRUE(vt::test::send_key(list, WXK_RETURN));
  ASSERT_EQ(dialog.records.size(), 1u);
  EXPECT_EQ(dialog.calls.back(), "show_comment_details " + vt::get_string(*dialog.rows[2], "id"));
  EXPECT_EQ(dialog.records.back(), dialog.rows[2]);
  EXPECT_TRUE(vt::test::send_key(list, WXK_NUMPAD_ENTER));
  EXPECT_TRUE(vt::test::send_key(list, WXK_RETURN, true)) << "Shift+Enter activates as well";
  // One record for each key press: Enter, the numeric keypad's Enter and Shift+Enter.
  EXPECT_EQ(dialog.records.size(), 3u);

  // A double click is the toolkit's activation of the row.
  list->Select(4);
  // The event is built by hand around the row just selected and processed synchronously, so no
  // real mouse input is needed.
  wxDataViewEvent activated(wxEVT_DATAVIEW_ITEM_ACTIVATED, list, list->GetSelection());
  list->ProcessWindowEvent(activated);
  EXPECT_EQ(dialog.calls.back(), "show_comment_details " + vt::get_string(*dialog.rows[4], "id"));

  dialog.rows = {std::make_shared<Record>(vt::ui::discussion_placeholder(_("comments_disabled")))};
  dialog.hand_over();
  list->Select(0);
  // The key press must report itself handled and still add no call, so the number of calls is
  // taken before it.
  const std::size_t before = dialog.calls.size();
  EXPECT_TRUE(vt::test::send_key(list, WXK_RETURN)) << "Enter is consumed on a placeholder too";
  EXPECT_EQ(dialog.calls.size(), before);
  EXPECT_EQ(list->OnGetItemText(0, 0), _("comments_disabled"));
  for (long column = 1; column < 5; ++column) EXPECT_EQ(list->OnGetItemText(0, column), "") << column;
  EXPECT_EQ(list->build_context_menu(), nullptr) << "no menu on a placeholder";
}

TEST_F(DiscussionListTest, EachMenuEntryActsOnTheRecordTheUserMeant) {
  auto* list = comments_list();
  EXPECT_EQ(list->build_context_menu(), nullptr) << "no menu without rows";
  dialog.load_next_page();
  list->UnselectAll();
  list->Focus(3);
  // The test owns the menu, so it outlives the page that arrives further down.
  std::unique_ptr<wxMenu> menu = list->build_context_menu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(labels(menu.get()),
            (std::vector<std::string>{_("comments_copy_comment"), _("comments_copy_details"),
                                      _("comments_copy_link"), _("comments_copy_author_channel"),
                                      _("comments_reply"), _("comments_open_comment"),
                                      _("comments_open_author_channel")}));
  // The dialog's next page arrives while the menu is open: the entries keep their record.
  list->move_cursor_to(18);
  // Appending left row 3 in place, but the cursor is now on row 18. An entry that looked up the
  // current row only when chosen would report the id of row 18.
  const std::string id = vt::get_string(*dialog.rows[3], "id");
  for (std::size_t i = 0; i < 7; ++i) choose_entry(menu.get(), i);
  EXPECT_EQ(dialog.calls, (std::vector<std::string>{"copy_comment_text " + id, "copy_comment_details " + id,
                                                    "copy_comment_link " + id, "copy_author_channel " + id,
                                                    "reply_to_comment " + id, "open_comment " + id,
                                                    "open_author_channel " + id}));
  // Compares pointers: each entry must pass on the shared record itself, since the dialog changes
  // it in place.
  for (const SharedDiscussionItem& record : dialog.records) EXPECT_EQ(record, dialog.rows[3]);

  // A reply posted from the menu raises the shared record's count; the next update shows it.
  (*dialog.rows[3])["reply_count"] = 1;
  // The text is right before any hand_over, because the cell is made from the shared record when
  // it is asked for.
  EXPECT_EQ(list->OnGetItemText(3, 3), "1 reply");
  (*dialog.rows[3])["reply_count"] = 12345;
  dialog.hand_over();
  EXPECT_EQ(list->OnGetItemText(3, 3), "12345 replies") << "digits without grouping";
  // The columns run from 0 to 4 and the rows from 0 to 25, so both of these lookups are out of
  // range and give empty text.
  EXPECT_EQ(list->OnGetItemText(3, 5), "");
  EXPECT_EQ(list->OnGetItemText(99, 0), "");
}

// A posted comment goes first: every row moves, and the cursor and selection follow their
// record, or keep their row number where the record is gone (the placeholder a first post
// replaces). A record the dialog names takes the cursor, selected.
TEST_F(DiscussionListTest, ARefillKeepsTheCursorOnItsRecordOrGivesItToTheRecordNamed) {
  auto* list = comments_list();
  dialog.rows = {std::make_shared<Record>(vt::ui::discussion_placeholder(_("comments_disabled")))};
  dialog.hand_over();
  list->move_cursor_to(0);
  // Shaped like a thread from the API, with little more than an id and a text. Each make_shared
  // below builds a separate record from it, so several rows can carry the same id and still be
  // different records.
  const Record posted = {
      {"id", "Ugposted"},
      {"snippet",
       {{"totalReplyCount", 0},
        {"topLevelComment", {{"id", "Ugposted"}, {"snippet", {{"textDisplay", "Mine"}}}}}}}};
  dialog.rows = {std::make_shared<Record>(vt::ui::normalize_comment(posted, VIDEO))};
  dialog.hand_over();
  ASSERT_EQ(list->GetItemCount(), 1);
  EXPECT_EQ(list->OnGetItemText(0, 1), "Mine");
  EXPECT_EQ(list->GetFocusedItem(), 0) << "the placeholder is gone: its row number stays";

  // Without the clear, load() would see a row and no token, take the paging for finished and fetch
  // nothing.
  dialog.rows.clear();
  dialog.load_next_page();
  list->move_cursor_to(2);
  // Kept by pointer before the insertion, after which rows[2] is a different comment.
  const SharedDiscussionItem third = dialog.rows[2];
  dialog.rows.insert(dialog.rows.begin(), std::make_shared<Record>(vt::ui::normalize_comment(posted, VIDEO)));
  dialog.hand_over();
  // 20 fetched rows and the one put in front; the third comment moves from row 2 to row 3.
  EXPECT_EQ(list->GetItemCount(), 21);
  EXPECT_EQ(list->GetFocusedItem(), 3) << "the cursor stays on its comment, now a row lower";
  EXPECT_EQ(list->GetFirstSelected(), 3);
  EXPECT_EQ(list->selected_comment(), third);
  EXPECT_EQ(list->OnGetItemText(0, 1), "Mine");

  dialog.hand_over();  // an update with nothing new changes nothing
  EXPECT_EQ(list->GetFocusedItem(), 3);
  // Named, the posted comment takes the cursor, moved or not.
  dialog.rows.insert(dialog.rows.begin(), std::make_shared<Record>(vt::ui::normalize_comment(posted, VIDEO)));
  // Rows 0 and 1 now carry the same id, so the pointer comparison below is what proves that the
  // new record got the cursor.
  dialog.hand_over(dialog.rows.front());
  EXPECT_EQ(list->GetFocusedItem(), 0);
  EXPECT_EQ(list->GetFirstSelected(), 0);
  EXPECT_EQ(list->selected_comment(), dialog.rows.front());
  dialog.hand_over(dialog.rows[5]);
  EXPECT_EQ(list->GetFocusedItem(), 5) << "rows that only grow or change take a named record too";
  // This record has the id of rows 0 and 1 but is another object. The cursor stays on 5, which
  // shows that a named record is matched by identity, not by id.
  dialog.hand_over(std::make_shared<Record>(posted));
  EXPECT_EQ(list->GetFocusedItem(), 5) << "a record that is no row moves nothing";
  dialog.rows.clear();
  dialog.hand_over();
  EXPECT_EQ(list->GetItemCount(), 0);
  // With no rows left there is no selected comment, and the answer is null rather than the last
  // record known.
  EXPECT_EQ(list->selected_comment(), nullptr);
}

TEST(DiscussionItems, TheFirstItemToActOnIsTheFirstThatIsNoPlaceholder) {
  const SharedDiscussionItem a = std::make_shared<Record>(Record{{"id", "a"}, {"text", "A"}});
  const SharedDiscussionItem retry = std::make_shared<Record>(vt::ui::discussion_placeholder("Retry"));
  // Null stands both for an empty sequence and for one that holds placeholders only, so a caller
  // cannot tell the two apart by the result.
  EXPECT_EQ(vt::ui::first_discussion_item({}), nullptr);
  EXPECT_EQ(vt::ui::first_discussion_item({retry}), nullptr) << "a placeholder's focus may ask again";
  EXPECT_EQ(vt::ui::first_discussion_item({retry, a}), a);
  EXPECT_EQ(vt::ui::first_discussion_item({a, retry}), a);
}

TEST_F(DiscussionListTest, EscapeClosesTheCommentsDialogThroughItsOwnClose) {
  auto* list = comments_list();
  dialog.load_next_page();
  EXPECT_TRUE(vt::test::send_key(list, WXK_ESCAPE));
  // Loading a page writes nothing to calls, so the close is the single entry, with the cancel
  // code.
  EXPECT_EQ(dialog.calls, std::vector<std::string>{"close_dialog " + std::to_string(wxID_CANCEL)});
}

TEST_F(DiscussionListTest, TheRepliesListPagesCopiesOnEnterAndOffersSixEntries) {
  // Must be set before the first load; left empty, load() would fetch the video's comments
  // instead.
  dialog.parent_id = thread;
  auto* list = new vt::ui::RepliesListCtrl(frame, dialog);
  dialog.replies = list;
  frame->Show();
  dialog.load_next_reply_page();
  ASSERT_EQ(list->GetItemCount(), 20);
  EXPECT_EQ(list->OnGetItemText(0, 0), "@replier");
  EXPECT_EQ(list->OnGetItemText(0, 1), "Reply 0");
  EXPECT_EQ(list->OnGetItemText(0, 2), "3 likes");
  EXPECT_EQ(list->OnGetItemText(0, 3), vt::get_string(*dialog.rows[0], "published"));
  EXPECT_NE(list->OnGetItemText(0, 3), "");
  // The replies list has four columns, 0 to 3, so column 4 is already out of range.
  EXPECT_EQ(list->OnGetItemText(0, 4), "");
  // Row 19 is the last of 20, so the move fetches the second page, and its 3 replies make 23 rows.
  list->move_cursor_to(19);
  EXPECT_EQ(list->GetItemCount(), 23);
  EXPECT_EQ(api.requests_to("GET", "comments").size(), 2u);

  list->UnselectAll();
  list->Focus(5);
  EXPECT_TRUE(vt::test::send_key(list, WXK_RETURN));
  const std::string id = vt::get_string(*dialog.rows[5], "id");
  // Enter copies the reply's text here, whereas in the comments list it opens the details.
  EXPECT_EQ(dialog.calls.back(), "copy_reply_text " + id);
  std::unique_ptr<wxMenu> menu = list->build_context_menu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(labels(menu.get()),
            (std::vector<std::string>{_("comments_copy_reply"), _("comments_copy_reply_details"),
                                      _("comments_copy_link"), _("comments_copy_author_channel"),
                                      _("comments_open_reply"), _("comments_open_author_channel")}));
  // Drops the call made by Enter, so that only the six menu entries are compared.
  dialog.calls.clear();
  for (std::size_t i = 0; i < 6; ++i) choose_entry(menu.get(), i);
  EXPECT_EQ(dialog.calls,
            (std::vector<std::string>{"copy_reply_text " + id, "copy_reply_details " + id,
                                      "copy_reply_link " + id, "copy_reply_author_channel " + id,
                                      "open_reply " + id, "open_reply_author_channel " + id}));
}

TEST_F(DiscussionListTest, EscapeEndsTheModalDetailsDialogAndClosesAModelessOne) {
  dialog.parent_id = thread;
  // Lives on the stack and is gone before TearDown destroys the parent frame; the list below goes
  // with it.
  wxDialog details(frame, wxID_ANY, "Comment details");
  auto* list = new vt::ui::RepliesListCtrl(&details, dialog);
  dialog.replies = list;
  dialog.load_next_reply_page();
  // Has to be in place before ShowModal, which does not return until the dialog ends. The callback
  // presses Escape while the modal loop is running.
  vt::test::ModalDialogAnswer answer([&](wxDialog&) {
    list->SetFocus();
    EXPECT_TRUE(vt::test::send_key(list, WXK_ESCAPE));
  });
  EXPECT_EQ(details.ShowModal(), wxID_CANCEL);
  EXPECT_TRUE(answer.answered());
  // Escape ended the window the list sits in, and no owner call was recorded on the way.
  EXPECT_TRUE(dialog.calls.empty());

  // Shown without a modal loop, the dialog is closed.
  bool closed = false;
  auto* modeless = new wxDialog(frame, wxID_ANY, "Modeless details");
  modeless->Bind(wxEVT_CLOSE_WINDOW, [&](wxCloseEvent& event) {
    closed = true;
    // Lets the dialog's own close handling run after the flag is set.
    event.Skip();
  });
  // Not entered in dialog.replies, so it never gets rows: Escape has to work on an empty list too.
  auto* other = new vt::ui::RepliesListCtrl(modeless, dialog);
  modeless->Show();
  EXPECT_TRUE(vt::test::send_key(other, WXK_ESCAPE));
  EXPECT_TRUE(closed);
}

TEST_F(DiscussionListTest, TheNameIsTheLabelsWithItsAltKeyOnceGiven) {
  // The single & marks C as the Alt key and && stands for a literal ampersand, which gives the
  // name "Comments on Otters & seals" with "Alt+c" after it.
  auto* heading = new wxStaticText(frame, wxID_ANY, "&Comments on Otters && seals");
  auto* list = comments_list();
  // Whatever name the list has at the start is the reference; loading and moving must leave it
  // alone.
  const wxString before = list->GetName();
  dialog.load_next_page();
  list->move_cursor_to(1);
  EXPECT_EQ(list->GetName(), before) << "no name before the dialog gives one";
  list->set_accessible_label(heading);
  EXPECT_EQ(list->accessible_label(), "Comments on Otters & seals Alt+c");
  EXPECT_EQ(vt::from_wx(list->GetName()), "Comments on Otters & seals Alt+c");
  // One target for the key: the list answers it, the heading none of its own (the toolkit
  // would take the two in turn, and the heading's lands on the list's frame).
  EXPECT_EQ(vt::platform::bound_mnemonic(list), "c");
  EXPECT_EQ(vt::test::label_own_alt_key(heading), "");
  EXPECT_EQ(vt::from_wx(heading->GetLabelText()), "Comments on Otters & seals")
      << "the heading shows its text";
  // Overwrites the name to show that the next cursor move puts the label's name back.
  list->SetName("changed");
  list->move_cursor_to(2);
  EXPECT_EQ(vt::from_wx(list->GetName()), "Comments on Otters & seals Alt+c") << "given again on focus";
}

TEST(DiscussionRowResolution, TheSelectedRowElseTheCursorsRowWithinTheRows) {
  const DiscussionItems items = {std::make_shared<Record>(Record{{"id", "a"}}),
                                 std::make_shared<Record>(Record{{"id", "b"}})};
  struct Case {
    long selected, focused;
    const char* id;  // nullptr: none
  };
  // With two items, {1, 0} takes the selected "b" and {-1, 0} falls back to the cursor's "a". Only
  // -1 means no selection: {2, 0} and {-5, 1} give none although the cursor's row is valid, so a
  // selection out of range never falls back. {-1, 2} fails on the cursor's own range.
  const std::vector<Case> cases = {{1, 0, "b"},     {-1, 0, "a"},     {-1, -1, nullptr},
                                   {2, 0, nullptr}, {-1, 2, nullptr}, {-5, 1, nullptr}};
  for (const Case& c : cases) {
    const SharedDiscussionItem item = vt::ui::resolve_discussion_item(items, c.selected, c.focused);
    if (c.id == nullptr) {
      EXPECT_EQ(item, nullptr) << c.selected << " " << c.focused;
    } else {
      ASSERT_NE(item, nullptr) << c.selected << " " << c.focused;
      EXPECT_EQ(vt::get_string(*item, "id"), c.id);
    }
  }
}

}  // namespace
