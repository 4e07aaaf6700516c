// SPDX-License-Identifier: MIT
#include "player_components/interaction_controller.h"

#include <wx/dialog.h>

#include <exception>
#include <stdexcept>

#include "base/threads.h"
#include "core/config.h"
#include "core/translations.h"
#include "player_components/player_debug.h"
#include "services/sign_in/signed_in_service.h"
#include "services/sign_in/youtube_auth.h"
#include "services/tools/youtube_extraction.h"
#include "services/youtube/ratings.h"
#include "utils/cache_utils.h"
#include "utils/gui/window_lifecycle.h"
#include "utils/media_navigation.h"
#include "utils/youtube_errors.h"

namespace vt::player {

namespace {

// Built on the first call, so it can be used whatever order static objects start in. The setter,
// the getter and both dialog openers reach the factories through this one object.
InteractionDialogs& dialogs_slot() {
  static InteractionDialogs dialogs;
  return dialogs;
}

// The enum's value is the index into `Slots::dialogs`, which holds two entries: a new
// `TrackedDialog` value needs a larger array and a place in the order below.
std::size_t index_of(TrackedDialog slot) { return static_cast<std::size_t>(slot); }

// What `close_tracked_dialogs` walks. A slot left out here would keep its dialog open when the
// player closes.
constexpr std::array<TrackedDialog, 2> TRACKED_DIALOG_ORDER = {TrackedDialog::Comments,
                                                               TrackedDialog::VideoInfo};

// Strict on purpose of type: a missing key, a null, the number 1 or the string "true" all give
// false, only a JSON true gives true.
bool is_true(const Record& record, const char* key) {
  const Record* value = find_value(record, key);
  return value != nullptr && value->is_boolean() && value->get<bool>();
}

/// Hands `task` the live player's interaction controller on the GUI thread; dropped when the
/// player has closed meanwhile.
void post_to_controller(const std::weak_ptr<PlayerCore>& player,
                        std::function<void(PlayerInteractionController&)> task) {
  // The controller is looked up when the task runs, not captured when it is posted, so a worker
  // holds no pointer to it. An empty controller slot drops the task silently.
  PlayerCore::post_if_available(player, [task = std::move(task)](PlayerCore& live) {
    if (auto* controller =
            live.controllers.get_as<PlayerInteractionController>(ControllerSlot::InteractionController))
      task(*controller);
  });
}

/// The rating request on its own thread: reads the account's rating first and writes only
/// when it differs (or when the read failed but another rating was known before).
void run_rating_request(const std::weak_ptr<PlayerCore>& player, const std::string& rating,
                        const ApiServicePtr& service, const std::string& video_id,
                        const std::optional<std::string>& cached) {
  // Blocks on the network, which is why it belongs on the rating thread. Of its answer the code
  // below uses "ok" and "rating".
  Record lookup = services::get_video_rating(video_id, service);
  auto post = [&](Record result) {
    post_to_controller(player,
                       [video_id, result = std::move(result)](PlayerInteractionController& controller) {
                         // Every way out of this function posts one result, and `on_video_rated`
                         // is what frees the window for the next rating.
                         controller.on_video_rated(video_id, result);
                       });
  };
  // A successful read without a rating string counts as "none". Asked for "none" on such a video,
  // the two match and nothing is written.
  if (is_true(lookup, "ok")) {
    const Record* known = find_value(lookup, "rating");
    const std::string server_rating = known && known->is_string() ? known->get<std::string>() : "none";
    if (server_rating == rating) {
      // "skipped" makes `on_video_rated` say the "already" text instead of the success text. The
      // rating is filled in as well, since the read may have carried none.
      lookup["skipped"] = true;
      lookup["rating"] = rating;
      post(std::move(lookup));
      return;
    }
  } else if (!cached) {
    // With nothing known from before, the failed read is itself the answer and no write is tried.
    // With "like" in the cache and "none" asked for, the write below goes ahead in spite of the
    // failed read.
    post(std::move(lookup));
    return;
  }
  Record written = services::rate_video(video_id, service, rating);
  // Only a successful write is given the rating, because `on_video_rated` puts it in the cache as
  // the account's present one.
  if (is_true(written, "ok")) written["rating"] = rating;
  post(std::move(written));
}

}  // namespace

// The old set is moved out before the new one is moved in, so a caller can put it back later by
// passing it in again.
InteractionDialogs set_interaction_dialogs(InteractionDialogs dialogs) {
  InteractionDialogs previous = std::move(dialogs_slot());
  dialogs_slot() = std::move(dialogs);
  return previous;
}

// A reference to the live object, not a snapshot: the next `set_interaction_dialogs` changes what
// it shows. The dialog openers therefore ask for it at the moment they need a factory.
const InteractionDialogs& interaction_dialogs() { return dialogs_slot(); }

// Fills the empty function entries once, so later calls need no test for them. The dialog entries
// stay empty here and are resolved at each opening, which lets the program's dialogs be set after
// this controller is built.
PlayerInteractionController::PlayerInteractionController(PlayerCore& player,
                                                         InteractionDependencies dependencies)
    : InteractionApi(player), dependencies_(std::move(dependencies)) {
  if (!dependencies_.authenticated_service) {
    // Captures the auth manager and not the player, as this function is also called on the lookup
    // thread, where the player may already be gone. Without a manager the result is null, which
    // the rest of the controller reads as not signed in.
    dependencies_.authenticated_service = [auth = player.auth_manager]() -> ApiServicePtr {
      return auth ? auth->get_authenticated_service() : nullptr;
    };
  }
  if (!dependencies_.video_details) {
    dependencies_.video_details = [](const std::string& video_id, const ApiServicePtr& service,
                                     const std::string& title_fallback) {
      return services::youtube_extraction::get_video_dialog_data(video_id, service, title_fallback);
    };
  }
  if (!dependencies_.start_thread) {
    // The thread's handle is dropped: nothing here waits for the work, which reports back by
    // posting to the GUI thread.
    dependencies_.start_thread = [](const std::string& name, std::function<void()> work) {
      (void)spawn(name, std::move(work));
    };
  }
}

// Destroys no dialog. One still open finds the shared slots gone when it closes and then just
// destroys itself.
PlayerInteractionController::~PlayerInteractionController() = default;

// An exception from the test counts as not alive, so callers open a new dialog or skip the old one
// instead of failing.
bool PlayerInteractionController::is_dialog_available(const wxDialog* dialog) {
  try {
    return is_window_alive(dialog);
  } catch (...) {
    return false;
  }
}

void PlayerInteractionController::raise_dialog(wxDialog* dialog) {
  if (dialog == nullptr) return;
  try {
    // Restored before it is raised and focused, since a minimised window would stay out of sight.
    // A null dialog is accepted and ignored.
    if (dialog->IsIconized()) dialog->Iconize(false);
    dialog->Raise();
    dialog->SetFocus();
  } catch (...) {
    // Bringing a window forward is a courtesy: nothing to say when it cannot be done.
  }
}

// `dialog` must not be null; both callers test it first. What the slot held is overwritten without
// being destroyed, so callers must raise or destroy an open dialog before they come here.
void PlayerInteractionController::show_tracked_dialog(TrackedDialog slot, wxDialog* dialog) {
  const std::size_t index = index_of(slot);
  slots_->dialogs[index] = dialog;
  // The handler captures the slots weakly and no `this`, because the dialog can be closed after
  // the controller is gone; it is then still destroyed. The event is not skipped, so the close
  // ends with this handler.
  dialog->Bind(wxEVT_CLOSE_WINDOW, [slots = std::weak_ptr<Slots>(slots_), index, dialog](wxCloseEvent&) {
    // Only the dialog the slot still holds is forgotten: an older one closing late
    // leaves its successor in place.
    if (auto live = slots.lock(); live && live->dialogs[index].get() == dialog)
      live->dialogs[index] = nullptr;
    // The slot is already empty at this point, so a failure here cannot leave a dying dialog
    // registered. Nothing may be thrown out into the event loop.
    try {
      dialog->Destroy();
    } catch (...) {
    }
  });
  dialog->Show();
  raise_dialog(dialog);
}

// The weak reference turns null once the dialog object is deleted. A top-level window waiting for
// its deferred deletion can still be returned, which is why callers pass the result through
// `is_dialog_available`.
wxDialog* PlayerInteractionController::tracked_dialog(TrackedDialog slot) const {
  return slots_->dialogs[index_of(slot)].get();
}

void PlayerInteractionController::close_tracked_dialogs() {
  for (TrackedDialog slot : TRACKED_DIALOG_ORDER) {
    wxDialog* dialog = slots_->dialogs[index_of(slot)].get();
    // Emptied by hand because `Destroy` sends no close event, so the handler bound in
    // `show_tracked_dialog` does not do it. The pointer is read first, as the slot is the only
    // place that holds it.
    slots_->dialogs[index_of(slot)] = nullptr;
    if (!is_dialog_available(dialog)) continue;
    // Caught per dialog: a failure with the comments dialog must not leave the information dialog
    // open.
    try {
      dialog->Destroy();
    } catch (...) {
    }
  }
}

// Stops no thread; it makes the answers stale. A lookup started as generation 3 finds 4 when it
// returns and is dropped. With the in-flight id cleared, the same video can be asked for again at
// once.
void PlayerInteractionController::invalidate_info_requests() {
  ++info_generation_;
  info_in_flight_video_id_.reset();
}

void PlayerInteractionController::say(const std::string& text) const {
  if (player.speak) player.speak(text, false);
}

void PlayerInteractionController::when_signed_in(
    std::function<void(PlayerInteractionController&, const ApiServicePtr&)> then) {
  // `then` may run after the player has closed, so it is held weakly and looked up again. If the
  // player, its window or the controller is missing, `then` does not run at all; if only the
  // service is missing, it runs with null and has to deal with that itself.
  const std::weak_ptr<PlayerCore> weak = player.self_ref;
  (void)services::with_signed_in_service(
      dependencies_.authenticated_service, player.dispatcher,
      [weak, then = std::move(then)](ApiServicePtr service) {
        const auto live = weak.lock();
        if (!live || !live->is_window_available()) return;
        if (auto* controller =
                live->controllers.get_as<PlayerInteractionController>(ControllerSlot::InteractionController))
          then(*controller, service);
      });
}

void PlayerInteractionController::start_thread(const std::string& name, std::function<void()> work) const {
  // Not empty after construction. An exception passes through to the caller, and both callers
  // catch it to undo the state they set for the request.
  dependencies_.start_thread(name, std::move(work));
}

std::optional<std::string> PlayerInteractionController::current_video_id() const {
  std::optional<std::string> id = player.state.current_video_id.get();
  // An empty id becomes no id, so callers have a single case to test for "no video".
  if (id && id->empty()) id.reset();
  return id;
}

// Comments

void PlayerInteractionController::show_comments() {
  if (player.state.is_loading.load()) {
    say(_("player_loading"));
    return;
  }
  // Tested before the sign-in is asked for, to answer at once when there is nothing to show. The
  // id itself is read again below, as it may have changed by then.
  if (!current_video_id()) {
    say(_("player_no_video_loaded"));
    return;
  }
  when_signed_in([](PlayerInteractionController& self, const ApiServicePtr& service) {
    // The video shown once the token was refreshed is the one whose comments open.
    const std::optional<std::string> video_id = self.current_video_id();
    // The missing sign-in is reported first, even when the video has gone in the meantime.
    if (!service) {
      self.say(_("player_comments_login_required"));
    } else if (!video_id) {
      self.say(_("player_no_video_loaded"));
    } else {
      self.show_comments_dialog(*video_id, self.player.get_display_title(), service);
    }
  });
}

void PlayerInteractionController::show_comments_dialog(const std::string& video_id,
                                                       const std::string& video_title,
                                                       const ApiServicePtr& service) {
  try {
    if (wxDialog* open = tracked_dialog(TrackedDialog::Comments); is_dialog_available(open)) {
      // This controller's own entry wins over the program-wide one. With neither set, the open
      // dialog counts as still usable and is raised.
      const auto& ended = dependencies_.dialogs.comments_sign_in_ended
                              ? dependencies_.dialogs.comments_sign_in_ended
                              : interaction_dialogs().comments_sign_in_ended;
      if (!ended || !ended(*open)) {
        raise_dialog(open);
        return;
      }
      // Its sign-in ended and it reads nothing more: one reading with `service` takes its place.
      slots_->dialogs[index_of(TrackedDialog::Comments)] = nullptr;
      // The slot was emptied first, so if making the new dialog fails below, the next request does
      // not find the old one there.
      open->Destroy();
    }
    const auto& make =
        dependencies_.dialogs.comments ? dependencies_.dialogs.comments : interaction_dialogs().comments;
    // Thrown so that a missing factory, a null dialog and an exception from the factory share one
    // outcome: a spoken error and a debug line.
    if (!make) throw std::runtime_error("no comments dialog in place");
    wxDialog* dialog = make(video_id, video_title, service, player.speak);
    if (dialog == nullptr) throw std::runtime_error("the comments dialog was not made");
    show_tracked_dialog(TrackedDialog::Comments, dialog);
  } catch (const std::exception& error) {
    say(_("error_comments"));
    debug_line(std::string("Comments dialog error: ") + error.what());
  }
}

// Playlists

void PlayerInteractionController::add_current_video_to_playlist() {
  // While loading, the id and title may not belong together yet, so nothing is handed on.
  if (player.state.is_loading.load()) {
    say(_("player_loading"));
    return;
  }
  const std::optional<std::string> video_id = current_video_id();
  if (!video_id) {
    say(_("player_no_video_loaded"));
    return;
  }
  const Record item = {{"id", *video_id},
                       {"title", player.get_display_title()},
                       {"channel", player.state.current_channel.get()},
                       {"type", "video"},
                       {"url", canonical_youtube_video_url(*video_id)}};
  // Without a window port a null frame is passed along; the video is still offered to the main
  // window.
  wxWindow* player_frame = player.window_port ? player.window_port->frame() : nullptr;
  // A missing main window and a refusal from it are spoken alike. On success nothing is said here.
  if (player.main_app_frame == nullptr ||
      !player.main_app_frame->add_video_to_youtube_playlist(item, player_frame))
    say(_("playlist_add_failed"));
}

// Rating

std::string PlayerInteractionController::rating_already_message(const std::string& rating) {
  // Used for a rating found in the cache and for one the rating thread found on the account, so
  // both sound the same.
  return _(services::rating_unchanged_message_key(rating));
}

void PlayerInteractionController::rate_current_video(const std::string& rating) {
  // One request at a time per window: a further command while one runs is dropped quietly.
  if (player.state.is_rating_video.load()) return;
  const std::optional<std::string> video_id = current_video_id();
  if (!video_id) {
    say(_("player_no_video_loaded"));
    return;
  }
  // Held while the sign-in is asked for too: a second key in the meantime starts nothing.
  player.state.is_rating_video = true;
  // From here the busy flag is cleared by whoever ends the request: this callback without a
  // service, `send_rating` when it starts no thread, otherwise `on_video_rated`.
  when_signed_in(
      [video_id = *video_id, rating](PlayerInteractionController& self, const ApiServicePtr& service) {
        if (!service) {
          // Left set, it would make every later rating command in this window return at the first
          // test.
          self.player.state.is_rating_video = false;
          self.say(_("interaction_login_required"));
          return;
        }
        self.send_rating(video_id, rating, service);
      });
}

void PlayerInteractionController::send_rating(const std::string& video_id, const std::string& rating,
                                              const ApiServicePtr& service) {
  std::optional<std::string> cached;
  // Copied out of the cache, since the value travels to the rating thread while the cache stays
  // with the GUI thread.
  if (const std::string* known = player.state.video_rating_cache.find(video_id)) cached = *known;
  // An empty optional equals no string, so an unknown rating goes on to the request. With "like"
  // cached and "like" asked for, the answer is spoken without a thread or a network call.
  if (cached == rating) {
    player.state.is_rating_video = false;
    say(rating_already_message(rating));
    return;
  }
  // Already set when coming from `rate_current_video`; it has to be set before the thread starts,
  // as the answer clears it.
  player.state.is_rating_video = true;
  say(_("interaction_working"));
  const std::string requested_id = current_video_id().value_or(video_id);
  try {
    start_thread(RATING_THREAD_NAME, [weak = player.self_ref, rating, service, requested_id, cached] {
      run_rating_request(weak, rating, service, requested_id, cached);
    });
  } catch (const std::exception& error) {
    // No thread, no answer: the window must not stay blocked for ratings.
    player.state.is_rating_video = false;
    say(_("interaction_failed"));
    debug_line(std::string("Rating thread error: ") + error.what());
  }
}

// Runs for successes, skips and failures alike. The flag is cleared before the result is looked
// at, so no kind of answer leaves the window blocked.
void PlayerInteractionController::on_video_rated(const std::string& video_id, const Record& result) {
  if (!player.is_window_available()) return;
  player.state.is_rating_video = false;
  if (result.is_object() && is_true(result, "ok")) {
    const Record* given = find_value(result, "rating");
    const std::string rating = given && given->is_string() ? given->get<std::string>() : "none";
    // `send_rating` compares the next command with this entry, and a known entry also lets a write
    // go ahead after a failed read. The cache is kept to the configured number of videos.
    remember_limited(player.state.video_rating_cache, video_id, rating,
                     config::MAX_VIDEO_RATING_CACHE_ENTRIES);
    say(is_true(result, "skipped") ? rating_already_message(rating)
                                   : _(services::rating_success_message_key(rating)));
    return;
  }
  // An ended sign-in is left without a message from here.
  if (services::sign_in_ended(result)) return;
  // The defaults stand when the result is no object or lacks the fields, so the message function
  // gets an empty reason and a null status.
  Record reason = "";
  Record status = nullptr;
  if (result.is_object()) {
    if (const Record* found = find_value(result, "reason")) reason = *found;
    if (const Record* found = find_value(result, "status")) status = *found;
  }
  say(youtube_interaction_error_message(reason, status));
}

// Video information

void PlayerInteractionController::show_video_info() {
  if (player.state.is_loading.load()) {
    say(_("player_loading"));
    return;
  }
  // Read before the id is tested, because the title is still spoken when there is no id to look
  // up.
  const std::string title = player.get_display_title();
  const std::optional<std::string> video_id = current_video_id();
  if (!video_id) {
    say(_("playing", {{"title", title}}) + ". " + _("player_info_unavailable"));
    return;
  }
  // An open dialog is raised whichever video it describes; no new lookup starts until it is
  // closed.
  if (wxDialog* open = tracked_dialog(TrackedDialog::VideoInfo); is_dialog_available(open)) {
    raise_dialog(open);
    return;
  }
  // Remembered so that the answer can be dropped when the source has changed while the lookup ran.
  const std::string expected_source_url = player.state.current_source_url.get();
  if (info_in_flight_video_id_ == video_id) return;  // this video's lookup is running
  // Each lookup gets its own number. If video A starts as 1 and video B as 2, A's late answer
  // carries 1, does not match and leaves B's in-flight id alone.
  const std::uint64_t generation = ++info_generation_;
  info_in_flight_video_id_ = video_id;
  say(_("fetching_details", {{"title", title}}));
  try {
    // Everything is captured by value, the two functions included, because the lookup may outlast
    // the controller. `service()` is called inside the thread, where it may wait for a token
    // refresh without freezing the window.
    start_thread(INFO_LOOKUP_THREAD_NAME,
                 [weak = player.self_ref, generation, id = *video_id, expected_source_url, title,
                  service = dependencies_.authenticated_service, details = dependencies_.video_details] {
                   std::optional<Record> found;
                   try {
                     found = details(id, service(), title);
                   } catch (...) {
                     // No value stands for a failed lookup. It is still posted, so that the
                     // in-flight id is cleared and the user hears that there is no information.
                     found.reset();
                   }
                   post_to_controller(weak, [=](PlayerInteractionController& controller) {
                     controller.on_video_info_loaded(generation, id, expected_source_url, title, found);
                   });
                 });
  } catch (const std::exception& error) {
    // No thread, no answer: the video is not left in flight, so I asks again.
    info_in_flight_video_id_.reset();
    say(_("could_not_fetch_details", {{"title", title}}));
    debug_line(std::string("Video information thread error: ") + error.what());
  }
}

void PlayerInteractionController::on_video_info_loaded(std::uint64_t generation,
                                                       const std::string& expected_video_id,
                                                       const std::string& expected_source_url,
                                                       const std::string& expected_title,
                                                       const std::optional<Record>& dialog_data) {
  if (generation != info_generation_) return;  // a newer lookup owns the in-flight id
  // Cleared before the remaining tests, so an answer dropped by one of them still lets the same
  // video be asked for again.
  info_in_flight_video_id_.reset();
  if (!player.is_window_available()) return;
  // The user has moved to another video, or none is loaded: the answer is dropped without a word.
  if (current_video_id() != expected_video_id) return;
  // An empty address was no use as a mark when the lookup started, so the comparison is skipped
  // for it.
  if (!expected_source_url.empty() && player.state.current_source_url.get() != expected_source_url) return;
  // A failed lookup, a value that is no object and an object without fields all end in the same
  // message.
  if (!dialog_data || !dialog_data->is_object() || dialog_data->empty()) {
    say(_("player_no_info", {{"title", expected_title}}));
    return;
  }
  // Tested again because a dialog may have been opened while the lookup ran, and
  // `show_tracked_dialog` would overwrite its slot and lose track of it.
  if (wxDialog* open = tracked_dialog(TrackedDialog::VideoInfo); is_dialog_available(open)) {
    raise_dialog(open);
    return;
  }
  const auto& make =
      dependencies_.dialogs.video_info ? dependencies_.dialogs.video_info : interaction_dialogs().video_info;
  // A missing factory and a factory that returns null are treated alike, as no information.
  wxDialog* dialog = make ? make(*dialog_data, player.speak) : nullptr;
  if (dialog == nullptr) {
    say(_("player_no_info", {{"title", expected_title}}));
    return;
  }
  show_tracked_dialog(TrackedDialog::VideoInfo, dialog);
}

}  // namespace vt::player
