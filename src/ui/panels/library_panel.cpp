// SPDX-License-Identifier: MIT
#include "ui/panels/library_panel.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/weakref.h>

#include <array>
#include <exception>
#include <utility>

#include "base/threads.h"
#include "base/utf8.h"
#include "core/translations.h"
#include "platform/gui/accessible_name.h"
#include "services/sign_in/signed_in_service.h"
#include "services/sign_in/youtube_auth.h"
#include "services/youtube/playlists.h"
#include "services/youtube/read.h"
#include "services/youtube/search.h"
#include "ui/dialogs/text_entry.h"
#include "ui/lists/media_list_texts.h"
#include "ui/navigation/focus_helpers.h"
#include "utils/error_logger.h"
#include "utils/gui/accessibility.h"
#include "utils/gui/mnemonic.h"
#include "utils/gui/window_token.h"
#include "utils/gui/wx_text.h"
#include "utils/media_navigation.h"
#include "utils/text_utils.h"
#include "utils/url_codec.h"
#include "utils/youtube_errors.h"

namespace vt::ui {

namespace {

// Shows one section at a time and runs the requests that fill or change it. A remote section goes
// from fetch_section() to a worker, comes back by a posted call to on_items_loaded() and from
// there into the list, while the local section is read from its store on the spot. Section loads
// carry a generation number and write actions a number of their own, and an answer whose number is
// no longer the latest is ignored. Both kinds of work count in is_loading(), so
// update_list_identity() has to run after either flag changes to bring the create button in line.
struct SectionRow {
  std::string_view code;
  std::string_view label_key;
};

// The order matters: the choice gets its entries from this table, and current_section() turns the
// selected index back into a code with it. The first row is also the section selected at the
// start.
constexpr std::array<SectionRow, 3> SECTIONS = {{
    {LibraryPanel::SECTION_PLAYLISTS, "library_section_playlists"},
    {LibraryPanel::SECTION_SAVED_PLAYLISTS, "library_section_saved_playlists"},
    {LibraryPanel::SECTION_SUBSCRIPTIONS, "library_section_subscriptions"},
}};

std::vector<std::string> section_codes() {
  std::vector<std::string> codes;
  for (const SectionRow& row : SECTIONS) codes.emplace_back(row.code);
  return codes;
}

// An unknown code gets the title of the whole tab, so the list label is never left without text.
std::string section_label(std::string_view section) {
  for (const SectionRow& row : SECTIONS) {
    if (row.code == section) return _(std::string(row.label_key));
  }
  return _("tab_library");
}

// A local section has no worker, no token and no further pages; the callers use this test to leave
// the network path before any request state is touched.
bool is_local_section(std::string_view section) { return section == LibraryPanel::SECTION_SAVED_PLAYLISTS; }

// Has the shape of a page from the searcher, so a failure takes the same way through deliver and
// on_items_loaded() as an answer. With the error set, apply() reads neither the rows nor the
// token.
Record failed_page(const char* error) {
  return Record{{"results", Record::array()}, {"nextPageToken", nullptr}, {"error", error}};
}

}  // namespace

// ---- The list ----------------------------------------------------------------------------

LibraryListCtrl::LibraryListCtrl(wxWindow* parent, MediaListOwner& owner, std::function<void()> fetch_more)
    : VideoListCtrl(parent, wxID_ANY, owner, _("accessible_library_list")),
      fetch_more_(std::move(fetch_more)) {}

void LibraryListCtrl::set_library_section(std::string_view section) {
  if (section == LibraryPanel::SECTION_SUBSCRIPTIONS) {
    update_column_headers("channel");
  } else if (section == LibraryPanel::SECTION_PLAYLISTS || section == LibraryPanel::SECTION_SAVED_PLAYLISTS) {
    update_column_headers("playlist");
  } else {
    update_column_headers("video");
  }
}

void LibraryListCtrl::on_row_focused(long row) {
  // The shared list's own paging is for the Search page's list: near the end of this one only
  // the Library's section pages on.
  if (!is_near_list_end(row, GetItemCount()) || !fetch_more_) return;
  // The fetch waits until the focus event has been handled, since it changes labels and the list's
  // surroundings. By then the list may be gone or its callback empty, so both are checked again.
  CallAfter([weak = wxWeakRef<LibraryListCtrl>(this)] {
    if (weak && weak->fetch_more_) weak->fetch_more_();
  });
}

// ---- The page ----------------------------------------------------------------------------

LibraryPanel::LibraryPanel(wxWindow* parent, MediaListOwner& owner, LibraryPageHooks hooks)
    : wxPanel(parent, wxID_ANY), owner_(owner), hooks_(std::move(hooks)), store_(section_codes()) {
  build_controls();
}

// The creation order is also the default Tab order: choice, button, list. name_controls() comes
// last because it needs the labels, the choice and the list to exist.
void LibraryPanel::build_controls() {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  auto* top_row = new wxBoxSizer(wxHORIZONTAL);
  section_text_ = new wxStaticText(this, wxID_ANY, to_wx(_("library_section_label")));
  wxArrayString labels;
  for (const SectionRow& row : SECTIONS) labels.Add(to_wx(_(std::string(row.label_key))));
  section_choice_ = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, labels);
  // Setting the selection from code sends no choice event, so nothing is loaded here; the first
  // load comes with PopulateList().
  section_choice_->SetSelection(0);
  section_choice_->Bind(wxEVT_CHOICE, [this](wxCommandEvent& event) {
    on_section_changed();
    event.Skip();
  });
  top_row->Add(section_text_, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  top_row->Add(section_choice_, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  create_button_ = new wxButton(this, wxID_ANY, to_wx(_("playlist_create_title")));
  create_button_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { create_or_add(); });
  top_row->Add(create_button_, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  sizer->Add(top_row, 0, wxEXPAND | wxALL, 5);
  status_label_ = new wxStaticText(this, wxID_ANY, to_wx(_("library_status_ready")));
  sizer->Add(status_label_, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
  list_label_ = new wxStaticText(this, wxID_ANY, to_wx(section_label(current_section())));
  sizer->Add(list_label_, 0, wxLEFT | wxRIGHT | wxBOTTOM, 5);
  // The callback finds the page through a token, which gives null once the page has gone.
  list_ = new LibraryListCtrl(this, owner_, [page = WindowToken<LibraryPanel>(this)] {
    if (LibraryPanel* live = page.get()) live->fetch_more();
  });
  sizer->Add(list_, 1, wxEXPAND | wxALL, 5);
  SetSizer(sizer);
  name_controls();
}

// A missing control, no selection (-1) or an index past the table falls back to the first section,
// so callers get a code from SECTIONS in every case.
std::string LibraryPanel::current_section() const {
  const int index = section_choice_ != nullptr ? section_choice_->GetSelection() : -1;
  if (index < 0 || static_cast<std::size_t>(index) >= SECTIONS.size()) return std::string(SECTIONS[0].code);
  return std::string(SECTIONS[static_cast<std::size_t>(index)].code);
}

// Takes the section whose label and button are to be shown. The button's state is worked out from
// is_loading(), so the flags must be set before this is called: begin_action(), finish_action()
// and fetch_section() all do it in that order.
void LibraryPanel::update_list_identity(const std::string& section) {
  const std::string label = section_label(section);
  list_label_->SetLabel(to_wx(label));
  const bool show = section == SECTION_PLAYLISTS || section == SECTION_SAVED_PLAYLISTS;
  create_button_->SetLabel(
      to_wx(_(section == SECTION_SAVED_PLAYLISTS ? "saved_playlist_add_button" : "playlist_create_title")));
  create_button_->Show(show);
  // While the page is busy the button rests, so no second action starts; but GTK would move the
  // keyboard focus of a button it rests to no control at all. The button the focus is on, or
  // comes back to when a name prompt closes, stays usable: its press says what goes on.
  create_button_->Enable(show && (!is_loading() || focus_is_or_returns_to(create_button_)));
  name_controls();
  // The new texts differ in width and the button may have appeared or gone, so the sizers must
  // place everything again.
  Layout();
}

void LibraryPanel::name_controls() {
  // Labels that changed get their Alt keys again, and the choice and the list are named after
  // their labels with those keys, so each key moves the focus where its name says. The list's
  // old key is let go first: held, it would push its relabelled label onto another key at every
  // section change.
  platform::bind_mnemonic(list_, "");
  apply_mnemonics_to_window(this);
  label_control(section_text_, section_choice_, "combo box");
  hand_label_key_to_view(list_label_, list_);
}

void LibraryPanel::set_status(const std::string& text) { status_label_->SetLabel(label_text(text)); }

void LibraryPanel::say(const std::string& text) {
  if (hooks_.speak) hooks_.speak(text);
}

// Zero rows have a text of their own; for other counts, counted() gets the general key and the key
// for exactly one.
void LibraryPanel::show_loaded_status(std::size_t count) {
  set_status(count > 0 ? counted(tr_key("library_status_loaded"), tr_key("library_status_loaded_one"),
                                 static_cast<long long>(count))
                       : _("library_status_empty"));
}

// Reads the saved playlists afresh at each call, so a row added since the last visit appears.
// Without a saved playlist store the section is shown as empty. The list and the status line
// change only when the section is on screen.
void LibraryPanel::show_local_section(const std::string& section) {
  std::vector<Record> items;
  if (hooks_.saved_playlists && section == SECTION_SAVED_PLAYLISTS)
    items = hooks_.saved_playlists->get_saved_playlists();
  std::vector<Record> current = store_.replace_local(section, std::move(items));
  // Taken before the rows are moved into the list, since `current` can't be relied on afterwards.
  const std::size_t count = current.size();
  if (section == current_section()) {
    list_->set_media_items(std::move(current));
    show_loaded_status(count);
  }
}

bool LibraryPanel::show_section_frame(const std::string& section) {
  update_list_identity(section);
  list_->set_library_section(section);
  if (!is_local_section(section)) return false;
  show_local_section(section);
  return true;
}

// Runs when the page is shown or reloaded, so it spares a list that already has the right rows.
// on_section_changed() refills without comparing, because there the list holds another section's
// rows.
void LibraryPanel::PopulateList() {
  const std::string section = current_section();
  if (show_section_frame(section)) return;
  const std::vector<Record>& cached = store_.items(section);
  // The list holds display-cleaned copies: compare with those, so moving between pages does
  // not refill (and lose the place in) an unchanged list.
  if (clean_media_items(cached) != list_->media_items()) list_->set_media_items(cached);
  // While something is loading or an action runs, an unsettled section starts no request, and the
  // status line keeps the text of the work under way.
  if (!store_.is_loaded(section) && !is_loading()) {
    fetch_section(section, true);
    return;
  }
  if (store_.is_loaded(section)) show_loaded_status(cached.size());
}

void LibraryPanel::on_section_changed() {
  const std::string section = current_section();
  if (show_section_frame(section)) return;
  list_->set_media_items(store_.items(section));
  // An unsettled section asks for its first page; if its request is already running,
  // fetch_section() returns without a second one.
  if (!store_.is_loaded(section)) {
    fetch_section(section, true);
  } else {
    show_loaded_status(store_.items(section).size());
  }
}

// Invalidating raises the generation, so an answer still on its way is refused when it comes. It
// also drops the section's loading mark, and is_loading_ must be worked out again before
// PopulateList() tests it.
void LibraryPanel::reload_section(const std::string& section) {
  store_.invalidate(section);
  is_loading_ = store_.any_loading();
  if (section == current_section()) PopulateList();
}

// Can be called for each focus move near the end of the list; the loading test keeps that to one
// request at a time. No token means the last page is in. After a later page failed its token is
// kept, so the next such focus move tries that page again.
void LibraryPanel::fetch_more() {
  const std::string section = current_section();
  if (is_local_section(section) || store_.is_loading(section)) return;
  const std::optional<std::string> token = store_.next_token(section);
  if (!token || token->empty()) return;
  fetch_section(section, false);
}

// With `reset` it asks for the first page and drops the rows held; without it, for the page after
// the stored token. Every request that passes begin() must end in a delivered result, since the
// answer is what clears the section's loading mark.
void LibraryPanel::fetch_section(const std::string& section, bool reset) {
  if (is_local_section(section)) {
    show_local_section(section);
    return;
  }
  // A new load ends the hold an earlier action had on the status line. A caller that wants its
  // outcome kept must therefore set it after this call.
  kept_outcome_.reset();
  if (store_.is_loading(section)) return;
  // Checked before begin(): returning after it would leave the section marked as loading with no
  // answer to come.
  if (!hooks_.searcher || !hooks_.service) {
    const std::string text = _("library_login_required");
    set_status(text);
    say(text);
    return;
  }
  const std::pair<long long, std::optional<std::string>> begun = store_.begin(section, reset);
  const long long generation = begun.first;
  const std::optional<std::string> page_token = begun.second;
  is_loading_ = store_.any_loading();
  update_list_identity(section);
  set_status(_("library_status_loading"));
  // begin() has already emptied the stored rows, so the visible list follows.
  if (reset && section == current_section()) list_->clear_all_items();

  // The worker holds the page by its token only: it never touches the window.
  auto deliver = [dispatcher = hooks_.dispatcher, page = WindowToken<LibraryPanel>(this), section, generation,
                  reset](Record result) {
    post_to_window(*dispatcher, page,
                   [section, generation, reset, result = std::move(result)](LibraryPanel& live) {
                     live.on_items_loaded(section, generation, reset, result);
                   });
  };
  try {
    spawn("LibraryFetch-" + section,
          [searcher = hooks_.searcher, service = hooks_.service, section, page_token, deliver] {
            Record result;
            try {
              // Here, off the GUI thread, the sign-in may wait for a token refresh, which the
              // account may refuse for good: then the sign-in ended (and was said) meanwhile.
              const int refused_before = services::YouTubeAuthManager::refused_sign_ins();
              std::shared_ptr<const services::ApiService> signed_in = service();
              if (!signed_in) {
                // The count is compared across the one call to service(): 3 before and 4 after
                // means a sign-in was refused meanwhile, 3 and 3 means there was none to use. The
                // two errors lead to different notices on the page.
                const bool ended = services::YouTubeAuthManager::refused_sign_ins() != refused_before;
                result = failed_page(ended ? services::SIGN_IN_ENDED_ERROR : "login_required");
              } else {
                searcher->set_youtube_service(signed_in);
                result = searcher->get_library_items(section, RESULTS_PER_PAGE, page_token);
              }
            } catch (...) {
              ErrorLogger::exception("Unexpected Library request failure for " + section);
              // Whatever was thrown becomes an ordinary failed page, so deliver still runs and the
              // section can be asked for again.
              result = failed_page("request_failed");
            }
            deliver(std::move(result));
          });
  } catch (...) {
    // The worker never started: settle the request here, so the section does not stay loading.
    ErrorLogger::exception("Unexpected Library request failure for " + section);
    deliver(failed_page("request_failed"));
  }
}

// Runs on the GUI thread. The store judges the answer first, then the flag and the button are
// brought up to date, and only then is the screen touched, as the user may have changed section
// while the worker ran.
void LibraryPanel::on_items_loaded(const std::string& section, long long generation, bool reset,
                                   const Record& result) {
  LibrarySectionUpdate update = store_.apply(section, generation, reset, result);
  // Asked of the store rather than set to false, because another section may still be loading.
  is_loading_ = store_.any_loading();
  if (!update.accepted) return;
  // The button belongs to the section on screen, which need not be the one that was answered.
  update_list_identity(current_section());
  const bool on_screen = section == current_section();
  if (is_set(update.error)) {
    if (on_screen) {
      // Nobody is signed in: nothing failed, and the page says what it needs.
      const bool signed_out = get_string(result, "error") == "login_required";
      const services::ReadFailureNotice notice = services::read_failure_notice(
          result, signed_out ? _("library_login_required") : _("library_status_error"));
      set_status(notice.shown);
      if (!notice.spoken.empty()) say(notice.spoken);
    }
    return;
  }
  // Called before the on-screen test, so the hook gets pages that arrive while another section is
  // shown. It gets only the rows new in this page: 60 channels in pages of 25, 25 and 10 give
  // "complete" as false, false and true.
  if (section == SECTION_SUBSCRIPTIONS && hooks_.subscriptions_page)
    hooks_.subscriptions_page(update.new_items, !update.next_page_token);
  if (!on_screen) return;
  // The total held, not the size of the page: after a second page of 25 new rows the line counts
  // 50. It is taken before the rows are moved away.
  const std::size_t count = update.items.size();
  // A first page replaces the list; a later one is appended, so the rows already there stay in
  // place.
  if (reset) {
    list_->set_media_items(std::move(update.items));
  } else {
    (void)list_->append_media_items(std::move(update.new_items));
  }
  // The reload an action asked for leaves the action's outcome on the line.
  if (std::optional<std::string> kept = std::exchange(kept_outcome_, std::nullopt)) {
    set_status(*kept);
    return;
  }
  show_loaded_status(count);
}

// ---- Playlist actions --------------------------------------------------------------------

std::optional<std::string> LibraryPanel::prompt(const std::string& label, const std::string& caption) {
  std::optional<std::string> answer =
      hooks_.prompt ? hooks_.prompt(this, label, caption) : prompt_text(this, label, caption);
  // None means cancelled, an empty string means confirmed with nothing but blanks. Callers stay
  // silent on the first and may speak on the second.
  if (!answer) return std::nullopt;
  return std::string(utf8::strip(*answer));
}

// The caller hands the returned number to its worker, and on_created() or on_saved() compares it
// with the latest. The running flag is set before update_list_identity(), which reads it to rest
// the button.
long long LibraryPanel::begin_action(const std::string& section, const std::string& message) {
  ++action_generation_;
  action_running_ = true;
  action_message_ = message;
  update_list_identity(section);
  set_status(message);
  say(message);
  return action_generation_;
}

void LibraryPanel::finish_action() {
  action_running_ = false;
  update_list_identity(current_section());
}

std::string LibraryPanel::extract_playlist_id(const std::string& value) {
  const std::string text(utf8::strip(value));
  if (text.empty()) return {};
  // A link must be a playlist link; its id, like a bare one, must be of the id alphabet, since
  // it goes into the saved playlist's address and the requests made for it.
  const YoutubeLinkIds ids = extract_youtube_ids(text);
  if (!ids.empty()) {
    if (ids.playlist_id && services::is_api_id(*ids.playlist_id)) return *ids.playlist_id;
    // Text recognised as a link is not tried again as a bare id, so a link to a single video is
    // refused.
    return {};
  }
  // "PL12345" has 7 characters and is refused; "PL123456" has 8 and passes if its characters are
  // allowed.
  if (text.size() >= 8 && services::is_api_id(text)) return text;
  return {};
}

void LibraryPanel::create_or_add() {
  const std::string section = current_section();
  if (is_loading()) {
    // is_loading() is also true for a plain section load, which has no message of its own, so the
    // general loading text stands in.
    say(action_running_ ? action_message_ : _("library_status_loading"));
    return;
  }
  if (section == SECTION_SAVED_PLAYLISTS) {
    add_saved();
    return;
  }
  if (section != SECTION_PLAYLISTS || is_loading() || waiting_for_sign_in_) return;
  // The service the page holds, or, while its token is refreshed, the one a worker waits for:
  // "sign in" only when there is no sign-in at all.
  waiting_for_sign_in_ = true;
  (void)services::with_signed_in_service(
      hooks_.service, hooks_.dispatcher,
      [page = WindowToken<LibraryPanel>(this)](std::shared_ptr<const services::ApiService> service) {
        LibraryPanel* live = page.get();
        if (live == nullptr) return;
        // Cleared before the returns below; left set, it would make every later press in this
        // section do nothing.
        live->waiting_for_sign_in_ = false;
        // The section shown, or an action begun, while the token was refreshed decides.
        if (live->current_section() != SECTION_PLAYLISTS || live->is_loading()) return;
        if (service) {
          live->create_playlist(std::move(service));
        } else {
          live->say(_("playlist_login_required"));
        }
      });
}

// The title is asked for before begin_action(), so a cancelled or empty prompt leaves no action
// running and the button as it was.
void LibraryPanel::create_playlist(std::shared_ptr<const services::ApiService> service) {
  const std::optional<std::string> title = prompt(_("playlist_create_prompt"), _("playlist_create_title"));
  if (!title) return;
  if (title->empty()) {
    say(_("playlist_title_required"));
    return;
  }
  const long long action = begin_action(std::string(SECTION_PLAYLISTS), _("playlist_creating"));
  auto deliver = [dispatcher = hooks_.dispatcher, page = WindowToken<LibraryPanel>(this),
                  action](Record result) {
    post_to_window(*dispatcher, page, [action, result = std::move(result)](LibraryPanel& live) {
      live.on_created(action, result);
    });
  };
  try {
    spawn("LibraryPlaylistCreate", [service = std::move(service), title = *title, deliver] {
      Record result;
      try {
        result = services::create_playlist(service, title);
      } catch (...) {
        ErrorLogger::exception("Unexpected failure creating a playlist");
        // Has the fields of a refused request, so on_created() needs no separate path for
        // exceptions.
        result = Record{{"ok", false}, {"reason", "unknown"}};
      }
      deliver(std::move(result));
    });
  } catch (...) {
    ErrorLogger::exception("Unexpected failure creating a playlist");
    // The action has already begun, and only its answer clears action_running_; without this the
    // page would stay busy.
    deliver(Record{{"ok", false}, {"reason", "unknown"}});
  }
}

void LibraryPanel::on_created(long long action, const Record& result) {
  // An outdated answer must not call finish_action(), since the running flag then belongs to the
  // newer action.
  if (action != action_generation_) return;
  finish_action();
  std::string message;
  if (result.is_object() && get_bool(result, "ok")) {
    const Record* title = find_value(result, "title");
    message = _("playlist_created",
                {{"playlist", clean_display_string(title ? *title : Record(), _("not_applicable"))}});
    say(message);
    set_status(message);
    // The rows held lack the new playlist. Marked as not loaded, the section is fetched again now
    // if it is on screen, or at its next visit.
    store_.invalidate(std::string(SECTION_PLAYLISTS), true);
    if (current_section() == SECTION_PLAYLISTS) {
      fetch_section(std::string(SECTION_PLAYLISTS), true);
      // Set after fetch_section(), which would otherwise reset it, and used by on_items_loaded()
      // when the rows arrive.
      kept_outcome_ = message;
    }
    // The section load above shows "loading"; the outcome of the action is what the line keeps,
    // also once the reloaded rows are shown.
    set_status(message);
    return;
  }
  if (services::sign_in_ended(result)) {
    // Said once already, by the auth manager as it ended the sign-in; the page only shows it.
    set_status(_("auth_sign_in_expired"));
    return;
  }
  const Record* reason = find_value(result, "reason");
  const Record* status = find_value(result, "status");
  // A missing reason is passed as an empty string and a missing status as null.
  message = youtube_interaction_error_message(reason ? *reason : Record(""), status ? *status : Record());
  say(message);
  set_status(message);
}

void LibraryPanel::add_saved() {
  // This method is public and can be called without create_or_add(), so it tests for running work
  // itself.
  if (is_loading()) return;
  const std::optional<std::string> raw = prompt(_("saved_playlist_prompt"), _("saved_playlist_add_button"));
  if (!raw) return;
  const std::string playlist_id = extract_playlist_id(*raw);
  if (playlist_id.empty()) {
    say(_("saved_playlist_invalid"));
    return;
  }
  if (!hooks_.saved_playlists) {
    say(_("saved_playlist_add_failed", {{"playlist", playlist_id}}));
    return;
  }
  // The checks up to here need no worker and come before begin_action(), so an invalid or already
  // saved playlist ends with a spoken message and no running action.
  if (hooks_.saved_playlists->is_saved_playlist(playlist_id)) {
    say(_("saved_playlist_already_saved"));
    return;
  }
  const long long action = begin_action(std::string(SECTION_SAVED_PLAYLISTS), _("saved_playlist_saving"));
  auto deliver = [dispatcher = hooks_.dispatcher, page = WindowToken<LibraryPanel>(this), action](
                     bool ok, Record item) {
    post_to_window(*dispatcher, page, [action, ok, item = std::move(item)](LibraryPanel& live) {
      live.on_saved(action, ok, item);
    });
  };
  const std::string not_applicable = _("not_applicable");
  try {
    spawn("LibrarySavedPlaylistAdd", [searcher = hooks_.searcher, service = hooks_.service,
                                      store = hooks_.saved_playlists, playlist_id, not_applicable, deliver] {
      // Complete enough to be stored as it is: the id serves as the title until a lookup finds a
      // better one.
      Record item{{"id", playlist_id},
                  {"title", playlist_id},
                  {"channel", not_applicable},
                  {"type", "playlist"},
                  {"url", std::string(YOUTUBE_CANONICAL_ORIGIN) + "/playlist?" +
                              url::encode_query({{"list", playlist_id}})}};
      // Stays false unless the store itself confirms the save.
      bool ok = false;
      try {
        // The lookup only improves the stored title and channel: no sign-in is needed to save.
        const std::shared_ptr<const services::ApiService> signed_in = service ? service() : nullptr;
        if (searcher && signed_in) {
          searcher->set_youtube_service(signed_in);
          if (const auto details = searcher->get_item_details(playlist_id, "playlist", true, 1);
              details && details->is_object() && !details->empty()) {
            const Record* title = find_value(*details, "title");
            const Record* channel = find_value(*details, "channel_title");
            // A title that cleans to nothing usable falls back to the id, and a missing channel to
            // the text fetched before the worker started.
            item["title"] = clean_display_string(title ? *title : Record(), playlist_id);
            item["channel"] = clean_display_string(channel ? *channel : Record(), not_applicable);
          }
        }
        ok = store->add_saved_playlist(item);
      } catch (...) {
        ErrorLogger::exception("Unexpected failure saving a playlist");
      }
      deliver(ok, std::move(item));
    });
  } catch (...) {
    ErrorLogger::exception("Unexpected failure saving a playlist");
    // on_saved() reads only the title, so no other field is needed here.
    deliver(false, Record{{"title", playlist_id}});
  }
}

void LibraryPanel::on_saved(long long action, bool ok, const Record& item) {
  if (action != action_generation_) return;
  finish_action();
  const Record* title = find_value(item, "title");
  const std::string shown = clean_display_string(title ? *title : Record(), _("not_applicable"));
  const std::string message =
      _(ok ? "saved_playlist_added" : "saved_playlist_add_failed", {{"playlist", shown}});
  if (ok) {
    store_.invalidate(std::string(SECTION_SAVED_PLAYLISTS), true);
    // Reads the saved playlists again so the new row shows. This also writes the row count to the
    // status line, which is why the outcome is set after it.
    if (current_section() == SECTION_SAVED_PLAYLISTS) PopulateList();
  }
  say(message);
  set_status(message);
}

}  // namespace vt::ui
