// SPDX-License-Identifier: MIT
#include "app/library/subscription_controller.h"

#include <wx/menu.h>

#include <utility>

#include "base/dispatcher.h"
#include "base/thread_starts.h"
#include "base/utf8.h"
#include "core/translations.h"
#include "services/sign_in/youtube_auth.h"
#include "services/youtube/search.h"
#include "services/youtube/subscriptions.h"
#include "ui/menus/menu_entries.h"
#include "utils/error_logger.h"
#include "utils/text_utils.h"

namespace vt::app {

namespace {

// Subscribes to or unsubscribes from the channel behind a list row, after finding out which
// channel that is. A menu entry leads to toggle(), by way of run_after_snapshot() while the row's
// state is unknown and the list is not loaded. From there a worker finds the channel and the
// service, on_toggle_channel_found() picks the action on the GUI thread, a second worker sends the
// request, and on_toggle_finished() updates the cache and speaks. The window owns the subscription
// cache that these steps share, so attach() has to come first; without a window there is no cache
// and the actions return early.
std::string row_type(const Record& item) {
  if (!item.is_object()) return {};
  return get_string(item, "type", "video");
}

bool subscribable_type(const std::string& type) {
  return type == "video" || type == "playlist" || type == "channel";
}

/// The cleaned text of `key`, or `fallback` when that is empty.
std::string row_text(const Record& item, const char* key, const std::string& fallback) {
  const Record* value = item.is_object() ? find_value(item, key) : nullptr;
  std::string text = clean_display_string(value ? *value : Record(), fallback);
  return text.empty() ? fallback : text;
}

std::string trimmed(const Record& item, const char* key) {
  return std::string(utf8::strip(get_text_if_set(item, key)));
}

}  // namespace

// Finds a row's channel by asking for the item's details, which is why both callers run it on a
// worker. It gives none for a missing lookup, another row type, a row without a reference, empty
// details or details without a valid channel id. The record returned has no "subscription_id".
std::optional<Record> resolve_item_channel_from_details(const ItemDetailsLookup& lookup, const Record& item) {
  if (!lookup || !item.is_object()) return std::nullopt;
  const std::string type = row_type(item);
  // A channel row is looked up by its address and falls back to its id; a video or playlist goes
  // by its id alone.
  std::string reference = type == "channel" ? get_text_if_set(item, "url") : std::string();
  if (reference.empty()) reference = get_text_if_set(item, "id");
  if (!subscribable_type(type) || reference.empty()) return std::nullopt;
  const std::optional<Record> details = lookup(reference, type);
  if (!details || !details->is_object() || details->empty()) return std::nullopt;
  const Record* details_channel = find_value(*details, "channel_id");
  std::optional<std::string> channel_id =
      valid_youtube_channel_id(details_channel ? *details_channel : Record());
  if (type == "channel") {
    const Record* own = find_value(*details, "id");
    // For a channel the details' own "id" wins over "channel_id", but only when it is valid;
    // otherwise the value found above stays.
    if (auto id = valid_youtube_channel_id(own ? *own : Record())) channel_id = id;
  }
  if (!channel_id) return std::nullopt;
  std::string title;
  for (const char* key : {"channel", "channel_title", "title"}) {
    // The empty fallback lets the loop tell a missing name from a found one, so the generic title
    // is used only after all three keys fail.
    title = row_text(*details, key, "");
    if (!title.empty()) break;
  }
  if (title.empty()) title = _("type_channel");
  return Record{{"id", *channel_id}, {"title", title}, {"type", "channel"}};
}

// Takes the channel from the row's own fields when they suffice and goes to the details lookup
// only when they do not. The row's "subscription_id" is carried along, as null when the row has
// none.
std::optional<Record> resolve_channel(const ItemDetailsLookup& lookup, const Record& item) {
  const std::string type = row_type(item);
  const Record* own_subscription = item.is_object() ? find_value(item, "subscription_id") : nullptr;
  const Record subscription = own_subscription ? *own_subscription : Record();
  auto field = [&item](const char* key) {
    const Record* value = find_value(item, key);
    return value ? *value : Record();
  };
  if (item.is_object() && type == "channel") {
    // The candidates are tried in order: the row's id, its "channel_id", then the id in its
    // address. A channel row with an invalid "id" but a valid "channel_id" is thus resolved
    // without a lookup.
    std::optional<std::string> id = valid_youtube_channel_id(field("id"));
    if (!id) id = valid_youtube_channel_id(field("channel_id"));
    if (!id) id = channel_id_from_item_url(item);
    if (id) {
      std::string title = row_text(item, "title", "");
      if (title.empty()) title = row_text(item, "channel", _("type_channel"));
      return Record{{"id", *id}, {"title", title}, {"subscription_id", subscription}};
    }
  } else if (item.is_object()) {
    if (const auto id = valid_youtube_channel_id(field("channel_id")))
      return Record{{"id", *id},
                    {"title", row_text(item, "channel", _("type_channel"))},
                    {"subscription_id", subscription}};
  }
  return resolve_item_channel_from_details(lookup, item);
}

// ---- The account's requests --------------------------------------------------------------

ApiSubscriptionRequests::ApiSubscriptionRequests(std::shared_ptr<services::YouTubeAuthManager> auth,
                                                 std::shared_ptr<services::YoutubeSearcher> searcher)
    : auth_(std::move(auth)), searcher_(std::move(searcher)) {}

bool ApiSubscriptionRequests::signed_in() {
  // Stored credentials count: the worker waits for their service while a refresh runs.
  return auth_ && (auth_->is_logged_in() || auth_->credentials() != nullptr);
}

SubscriptionRequests::Service ApiSubscriptionRequests::service() {
  return auth_ ? auth_->get_authenticated_service() : nullptr;
}

Record ApiSubscriptionRequests::list(const Service& service) {
  return services::list_channel_subscriptions(service);
}

Record ApiSubscriptionRequests::subscribe(const Service& service, const std::string& channel_id) {
  return services::subscribe_to_channel(service, channel_id);
}

Record ApiSubscriptionRequests::unsubscribe(const Service& service, const std::string& subscription_id) {
  return services::unsubscribe_from_channel(service, subscription_id);
}

std::optional<Record> ApiSubscriptionRequests::item_details(const std::string& reference,
                                                            const std::string& type) {
  if (!searcher_) return std::nullopt;
  return searcher_->get_item_details(reference, type, true, 1);
}

// ---- The controller ----------------------------------------------------------------------

SubscriptionController::SubscriptionController(std::shared_ptr<SubscriptionRequests> requests,
                                               std::shared_ptr<Dispatcher> dispatcher)
    : requests_(std::move(requests)), dispatcher_(std::move(dispatcher)) {
  // The callbacks hold the requests themselves and not the controller, so they stay valid
  // independently of its lifetime.
  const std::shared_ptr<SubscriptionRequests> held = requests_;
  sync_ = std::make_shared<ChannelSubscriptionSync>(
      [held] { return held ? held->service() : nullptr; }, dispatcher_,
      [held](const SubscriptionRequests::Service& service) { return held->list(service); },
      [held] { return held && held->signed_in(); });
}

void SubscriptionController::attach(std::shared_ptr<SubscriptionWindow> window) {
  window_ = std::move(window);
  // A weak reference keeps the sync from holding the window open. Once the window is gone the
  // callback answers false, as it does when a null window was attached.
  const std::weak_ptr<SubscriptionWindow> weak = window_;
  sync_->attach(window_ ? window_->subscription_cache() : nullptr, [weak] {
    const auto window = weak.lock();
    return window && window->is_alive();
  });
}

// The window owns the cache, so the pointer is asked for again after each return to the GUI thread
// and is not carried through a worker.
ChannelSubscriptionCache* SubscriptionController::cache() const {
  return window_ ? window_->subscription_cache() : nullptr;
}

// The returned function shares ownership of the requests, so a worker can call it after the
// controller is gone.
ItemDetailsLookup SubscriptionController::lookup() const {
  return [requests = requests_](const std::string& reference, const std::string& type) {
    return requests->item_details(reference, type);
  };
}

void SubscriptionController::say(const std::string& text, bool show) {
  if (!window_) return;
  window_->speak(text);
  if (show) window_->show_status(text);
}

// Later steps work on this cleaned copy and not on the caller's row. A row without a type passes,
// since row_type() counts it as a video; a refusal is spoken but not put in the status bar.
std::optional<Record> SubscriptionController::subscribable_copy(const Record& item_data) {
  Record item = clean_media_item_text(item_data);
  if (subscribable_type(row_type(item))) return item;
  say(_("details_not_available"), false);
  return std::nullopt;
}

// Comes before any thread is started: on false the user has already been told to sign in and the
// caller just returns. On true "Working" has been announced, so the caller owes an outcome.
bool SubscriptionController::begin_working() {
  if (!requests_->signed_in()) {
    say(_("interaction_login_required"), false);
    return false;
  }
  say(_("subscription_working"), true);
  return true;
}

void SubscriptionController::sync_channel_subscriptions_async(bool force) {
  sync_->sync_channel_subscriptions_async(force);
}

// Adds an entry that acts when the cache already knows the row's state, and a disabled one
// otherwise. In the second case it starts whatever is lacking: the row's channel, the account's
// list, or both.
void SubscriptionController::append_channel_subscription_menu_item(wxMenu* menu, const Record& item) {
  ChannelSubscriptionCache* subscriptions = cache();
  if (menu == nullptr || subscriptions == nullptr) return;
  const std::string state = subscriptions->status_state(item);
  const std::string label = _(std::string(subscription_menu_label_key(state)));
  if (state != "unknown") {
    const std::weak_ptr<SubscriptionController> weak = weak_from_this();
    // The entry keeps its own copy of the row and a weak reference, so choosing it does nothing if
    // the controller has gone meanwhile.
    ui::append_menu_entry(menu, wxID_ANY, label, [weak, row = item] {
      if (const auto self = weak.lock()) self->handle_menu(row);
    });
    return;
  }
  // Building a menu never waits: the entry stays disabled and the next menu shows the answer.
  wxMenuItem* entry = menu->Append(wxID_ANY, wxString::FromUTF8(label));
  entry->Enable(false);
  if (!subscriptions->channel_id_for_item(item)) (void)resolve_item_channel_async(item);
  if (!subscriptions->loaded()) sync_->sync_channel_subscriptions_async(false);
}

void SubscriptionController::handle_menu(const Record& item) {
  ChannelSubscriptionCache* subscriptions = cache();
  if (subscriptions == nullptr) return;
  // The state is read again when the entry is chosen, because the cache may have changed since the
  // menu was built.
  if (subscriptions->status_state(item) == "unknown") {
    run_after_snapshot(item);
  } else {
    toggle(item);
  }
}

// Makes sure the account's list is loaded before toggling. It calls toggle() only with a loaded
// list, and toggle() comes back here only without one, so the two cannot call each other
// endlessly.
void SubscriptionController::run_after_snapshot(const Record& item_data) {
  ChannelSubscriptionCache* subscriptions = cache();
  const std::optional<Record> copy = subscribable_copy(item_data);
  if (subscriptions == nullptr || !copy) return;
  const Record& item = *copy;
  if (subscriptions->loaded()) {
    toggle(item);
    return;
  }
  if (!begin_working()) return;
  const std::weak_ptr<SubscriptionController> weak = weak_from_this();
  sync_->sync_channel_subscriptions_async(true, [weak, item] {
    const auto self = weak.lock();
    // The sync may end long after the request, so the controller, the window and the cache are all
    // looked at afresh.
    if (!self || !self->window_ || !self->window_->is_alive()) return;
    ChannelSubscriptionCache* after = self->cache();
    // The end of the sync does not prove that it succeeded. Toggling with the list still not
    // loaded could lead straight back to another sync, so the attempt ends here with a failure
    // message.
    if (after == nullptr || !after->loaded()) {
      self->say(_("subscription_failed"), true);
      return;
    }
    self->toggle(item);
  });
}

// Starts the change for a row. Its direction is not decided yet: that waits until the channel is
// known, in on_toggle_channel_found().
void SubscriptionController::toggle(const Record& item_data) {
  ChannelSubscriptionCache* subscriptions = cache();
  const std::optional<Record> copy = subscribable_copy(item_data);
  if (subscriptions == nullptr || !copy) return;
  const Record& item = *copy;
  // An unknown row goes through the sync only while the list is incomplete; with the complete
  // list the channel itself is what is missing, and the worker finds it over the network.
  if (subscriptions->status_state(item) == "unknown" && !subscriptions->loaded()) {
    run_after_snapshot(item);
    return;
  }
  if (!begin_working()) return;
  // The worker finds the channel and waits for the service; the caches are touched on the GUI
  // thread only, between that and the request.
  const std::weak_ptr<SubscriptionController> weak = weak_from_this();
  (void)spawn_or_else(
      "ChannelSubscriptionToggle",
      [weak, requests = requests_, lookup = lookup(), dispatcher = dispatcher_, item] {
        std::optional<Record> channel = resolve_channel(lookup, item);
        SubscriptionRequests::Service service;
        // Without a channel there is nothing to request, so the wait for the service is skipped
        // and the next step reports "publisherNotFound".
        if (channel && !get_text_if_set(*channel, "id").empty()) service = requests->service();
        dispatcher->post([weak, item, channel = std::move(channel), service = std::move(service)] {
          if (const auto self = weak.lock()) self->on_toggle_channel_found(item, channel, service);
        });
      },
      [this](const std::string& reason) { toggle_not_started(reason, std::nullopt, ""); });
}

// Runs on the GUI thread between the two workers. It ends the toggle early when the channel or the
// service is missing, and otherwise starts the request.
void SubscriptionController::on_toggle_channel_found(const Record& item, std::optional<Record> channel,
                                                     const SubscriptionRequests::Service& service) {
  ChannelSubscriptionCache* subscriptions = cache();
  // cache() is null when there is no window, so window_ is set once the first test has passed.
  if (subscriptions == nullptr || !window_->is_alive()) return;
  if (!channel || get_text_if_set(*channel, "id").empty()) {
    on_toggle_finished(Record{{"ok", false}, {"reason", "publisherNotFound"}}, std::nullopt, "");
    return;
  }
  // The link from row to channel is stored before the service is checked, so it is kept even when
  // the toggle then stops for want of a sign-in.
  subscriptions->remember_resolved_channel(item, *channel);
  // Decided from the cache as it is now, not as it was when the menu opened. The copy taken by the
  // worker also holds the subscription id that an unsubscribe needs.
  const SubscriptionAction action = subscriptions->resolve_action(*channel);
  if (!service) {
    on_toggle_finished(Record{{"ok", false}, {"login_required", true}}, channel, action.action);
    return;
  }
  const std::weak_ptr<SubscriptionController> weak = weak_from_this();
  (void)spawn_or_else(
      "ChannelSubscriptionToggle",
      [weak, requests = requests_, dispatcher = dispatcher_, service, channel = *channel, action] {
        // Any action other than "unsubscribe" subscribes.
        Record result = action.action == "unsubscribe"
                            ? requests->unsubscribe(service, action.subscription_id.value_or(""))
                            : requests->subscribe(service, get_string(channel, "id"));
        dispatcher->post([weak, result = std::move(result), channel, action = action.action] {
          if (const auto self = weak.lock()) self->on_toggle_finished(result, channel, action);
        });
      },
      [this, channel, action](const std::string& reason) {
        toggle_not_started(reason, channel, action.action);
      });
}

// The common end of a toggle, for successes, failed requests and threads that did not start. The
// channel may be none, in which case the generic channel title stands in and no cache entry is
// changed.
void SubscriptionController::on_toggle_finished(const Record& result, const std::optional<Record>& channel,
                                                const std::string& action) {
  if (!window_ || !window_->is_alive()) return;
  const Record channel_record = channel ? *channel : Record::object();
  const std::string title = row_text(channel_record, "title", _("type_channel"));
  std::string message;
  if (result.is_object() && get_bool(result, "ok")) {
    const std::string channel_id = trimmed(channel_record, "id");
    ChannelSubscriptionCache* subscriptions = cache();
    if (action == "unsubscribe") {
      message = _("subscription_unsubscribed", {{"channel", title}});
      // The cache is corrected in place, so the next menu can show the new state without another
      // sync.
      if (!channel_id.empty() && subscriptions != nullptr) subscriptions->drop_subscription(channel_id);
    } else {
      message = _("subscription_subscribed", {{"channel", title}});
      const std::string subscription_id = trimmed(result, "subscription_id");
      // A success without a subscription id is still announced, but it is not recorded: the cache
      // entry would lack the id that a later unsubscribe sends.
      if (!channel_id.empty() && !subscription_id.empty() && subscriptions != nullptr)
        subscriptions->record_subscription(channel_id, subscription_id, title);
    }
    window_->reload_library_subscriptions();
  } else if (result.is_object() && get_bool(result, "login_required")) {
    message = _("interaction_login_required");
  } else if (services::sign_in_ended(result)) {
    return;
  } else {
    message = _(std::string(subscription_error_key(result)));
  }
  say(message, true);
}

void SubscriptionController::toggle_not_started(const std::string& reason,
                                                const std::optional<Record>& channel,
                                                const std::string& action) {
  // No thread: said after "Working" as a failed request is, and asked again it runs.
  ErrorLogger::warning("The subscription toggle could not start: " + reason);
  on_toggle_finished(Record{{"ok", false}, {"reason", "unknown"}}, channel, action);
}

// Starts a background lookup of a row's channel and returns true only when the worker was started.
// It says nothing to the user, since it runs as a side effect of building a menu.
bool SubscriptionController::resolve_item_channel_async(const Record& item_data) {
  ChannelSubscriptionCache* subscriptions = cache();
  if (subscriptions == nullptr) return false;
  const Record item = clean_media_item_text(item_data);
  const std::string type = row_type(item);
  std::string reference = trimmed(item, "id");
  if (reference.empty()) reference = trimmed(item, "url");
  if (!subscribable_type(type) || reference.empty()) return false;
  // The type is part of the key, so equal references of different types stay apart: a video with
  // id "abc" gives "video:abc", a playlist "playlist:abc".
  const std::string key = type + ":" + reference;
  if (subscriptions->item_channel_lookup_running(key)) return false;
  if (!requests_->signed_in()) return false;
  // Marks the key as running before the worker starts, so that opening the menu again meanwhile
  // does not start a second lookup for the same row.
  if (!subscriptions->begin_item_channel_lookup(key)) return false;
  const std::weak_ptr<SubscriptionController> weak = weak_from_this();
  try {
    spawn("SubscriptionChannelResolver", [weak, lookup = lookup(), dispatcher = dispatcher_, item, key] {
      std::optional<Record> channel = resolve_item_channel_from_details(lookup, item);
      dispatcher->post([weak, item, key, channel = std::move(channel)] {
        if (const auto self = weak.lock()) self->on_item_channel_resolved(item, key, channel);
      });
    });
  } catch (...) {
    ErrorLogger::exception("Channel lookup could not start");
    // No worker will post a result for this key, so the mark is taken back here; otherwise the
    // lookup would go on counting as running.
    subscriptions->end_item_channel_lookup(key);
    return false;
  }
  return true;
}

void SubscriptionController::on_item_channel_resolved(const Record& source_item, const std::string& key,
                                                      const std::optional<Record>& channel) {
  ChannelSubscriptionCache* subscriptions = cache();
  if (subscriptions == nullptr) return;
  // Comes before the other checks, so the key is released also when no channel was found or the
  // window is closing.
  subscriptions->end_item_channel_lookup(key);
  if (!window_->is_alive() || !channel || get_text_if_set(*channel, "id").empty()) return;
  subscriptions->remember_resolved_channel(source_item, *channel);
  // A channel row has no item key of its own: its lookup key keeps what was found, so the
  // next menu for the row knows the channel.
  if (row_type(source_item) == "channel")
    subscriptions->remember_item_channel(key, get_string(*channel, "id"));
}

}  // namespace vt::app
