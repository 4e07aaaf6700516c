// SPDX-License-Identifier: MIT
#include "app/library/favorite_controller.h"

#include "base/dispatcher.h"
#include "base/strings.h"
#include "base/thread_starts.h"
#include "core/translations.h"
#include "persistence/data_manager.h"
#include "services/sign_in/signed_in_service.h"
#include "ui/lists/media_list_texts.h"
#include "utils/error_logger.h"

namespace vt::app {

// Toggles local favourites and fills in the channel ids that stored ones lack. A toggle either
// goes straight to apply or first builds a fuller record on a worker; both routes end in apply,
// which changes the store and reloads the page if needed. A repair is a loop over the dispatcher:
// pick a batch, wait for the service, look it up on a worker, note the outcome, start the next
// batch. repair_in_progress_ covers one batch from start to finish, and the two id sets make the
// loop end. Workers hold a weak pointer, so the controller must be owned by a shared_ptr.
bool should_refresh_favorites(bool is_favorites_active, bool from_favorites_list, bool is_now_favorite) {
  return is_favorites_active || (from_favorites_list && !is_now_favorite);
}

std::vector<std::string> missing_channel_id_video_ids(const std::vector<Record>& items,
                                                      const std::set<std::string>& attempted_ids) {
  std::vector<std::string> ids;
  std::set<std::string> taken;
  for (const Record& item : items) {
    const Record* id_value = find_value(item, "id");
    // An id that is not text, such as a number, is converted; a null or absent one becomes empty
    // text, which the next test skips.
    const std::string id =
        trim_ascii(id_value == nullptr || id_value->is_null()
                       ? std::string()
                       : (id_value->is_string() ? id_value->get<std::string>() : to_text(*id_value)));
    if (ui::media_item_type(item) != "video" || id.empty() || taken.contains(id) ||
        attempted_ids.contains(id))
      continue;
    const Record* channel = find_value(item, "channel_id");
    if (channel != nullptr && has_valid_channel_id(*channel)) continue;
    // Marked only when listed: if the first of two rows with the same id has a valid channel and
    // the second has none, the second is still returned.
    taken.insert(id);
    ids.push_back(id);
  }
  return ids;
}

FavoriteController::FavoriteController(std::shared_ptr<persistence::DataManager> data,
                                       std::shared_ptr<FavoriteLookups> lookups,
                                       std::shared_ptr<Dispatcher> dispatcher)
    : data_(std::move(data)), lookups_(std::move(lookups)), dispatcher_(std::move(dispatcher)) {}

void FavoriteController::toggle(const Record& item, bool from_favorites_list) {
  if (!window_alive()) return;
  if (ui::media_item_type(item) != "video") {
    window_->speak(_("only_videos_can_be_favorited"));
    return;
  }
  const std::string id = get_string(item, "id");
  if (!id.empty() && data_->is_favorite(id)) {
    // A removal needs no completed details and no thread.
    apply(item, from_favorites_list);
    return;
  }
  // The player is read here, on its own thread; the worker gets a copy.
  std::optional<PlayingVideo> playing;
  // A failed read leaves `playing` empty, and the build goes on with the other sources.
  try {
    playing = window_->playing_video();
  } catch (const std::exception&) {
  }
  // Without lookups the functions stay empty, and the build skips such sources.
  FavoriteDetailSources sources = lookups_ ? lookups_->detail_sources() : FavoriteDetailSources{};
  std::weak_ptr<FavoriteController> self = weak_from_this();
  (void)spawn_or_else(
      "FavoriteMetadataBuild",
      [self, dispatcher = dispatcher_, snapshot = item, playing, sources = std::move(sources),
       from_favorites_list] {
        // Copied first because the assignment below happens only when the build returns; after an
        // exception the row's own copy is still there to post.
        Record payload = snapshot;
        try {
          payload = build_favorite_payload(snapshot, playing, sources);
        } catch (...) {
          // Stored with what the row had: the user asked for the favourite.
        }
        dispatcher->post([self, payload = std::move(payload), from_favorites_list] {
          if (auto controller = self.lock()) controller->apply(payload, from_favorites_list);
        });
      },
      [this, item, from_favorites_list](const std::string& reason) {
        // No thread for the details: stored with what the row has, as when their lookup fails.
        ErrorLogger::warning("Favorite details could not start: " + reason);
        apply(item, from_favorites_list);
      });
}

void FavoriteController::apply(const Record& payload, bool from_favorites_list) {
  if (!window_alive()) return;
  // The add-or-remove decision is taken now, by what is stored at this moment.
  const bool is_now_favorite =
      data_->toggle_favorite(payload, [window = window_](const std::string& text) { window->speak(text); });
  // Removing from the favourites list while another page is shown gives false || (true && true),
  // so the page reloads; adding from it gives false.
  if (should_refresh_favorites(window_->favorites_page_current(), from_favorites_list, is_now_favorite)) {
    window_->reload_favorites_page();
  }
}

bool FavoriteController::repair_missing_channel_ids(const std::vector<Record>& items, bool continue_sweep) {
  if (repair_in_progress_ || !window_alive() || !lookups_) return false;
  // A fresh sweep gives unresolved ids another try. A continued one keeps them blocked, or the
  // same unresolved batch would be picked again and again.
  if (!continue_sweep) deferred_ids_.clear();
  std::set<std::string> blocked = attempted_ids_;
  blocked.insert(deferred_ids_.begin(), deferred_ids_.end());
  std::vector<std::string> ids = missing_channel_id_video_ids(items, blocked);
  if (ids.empty()) return false;
  // With 250 ids to look up, a sweep that runs to its end takes batches of 100, 100 and 50, as
  // each finish starts the next from what is left.
  if (ids.size() > static_cast<std::size_t>(MAX_FAVORITE_CHANNEL_REPAIR_BATCH_SIZE)) {
    ids.resize(MAX_FAVORITE_CHANNEL_REPAIR_BATCH_SIZE);
  }
  // Running from now, while the sign-in is waited for too: a second sweep meanwhile would ask
  // for the same batch.
  repair_in_progress_ = true;
  (void)services::with_signed_in_service(
      [lookups = lookups_] { return lookups->signed_in_service(); }, dispatcher_,
      [self = weak_from_this(), ids](std::shared_ptr<const services::ApiReadService> service) {
        const auto controller = self.lock();
        if (!controller) return;
        // The flag is cleared here because no worker starts and finish_channel_id_repair will not
        // run. The ids enter neither set, so the next call can pick them again.
        if (!service || !controller->window_alive()) {
          controller->repair_in_progress_ = false;
          return;
        }
        controller->look_up_channel_ids(ids);
      });
  // Not simply true: when the callback has already found no service, it has cleared the flag, and
  // the caller learns that nothing runs.
  return repair_in_progress_;
}

void FavoriteController::look_up_channel_ids(const std::vector<std::string>& ids) {
  std::weak_ptr<FavoriteController> self = weak_from_this();
  (void)spawn_or_else(
      "FavoriteChannelIdRepair",
      [self, dispatcher = dispatcher_, lookups = lookups_, data = data_, ids] {
        Record updates = Record::object();
        // A failure of the lookup or the write still posts the finish, which clears the running
        // flag: otherwise no repair could start again in this run.
        try {
          const Record details = lookups->video_details(ids);
          if (details.is_object()) {
            for (const auto& [video_id, entry] : details.items()) {
              // Only valid channel ids enter `updates`, so a video answered with an invalid one
              // counts as unresolved in the finish.
              const Record* channel = find_value(entry, "channel_id");
              if (channel != nullptr && has_valid_channel_id(*channel)) updates[video_id] = *channel;
            }
          }
          if (!updates.empty()) (void)data->update_video_channel_ids(updates);
        } catch (...) {
        }
        dispatcher->post([self, ids, updates = std::move(updates)] {
          if (auto controller = self.lock()) controller->finish_channel_id_repair(ids, updates);
        });
      },
      [this, ids](const std::string& reason) {
        // No thread: the sweep ends as a failed lookup, so a later one may run.
        ErrorLogger::warning("Favorite channel repair could not start: " + reason);
        finish_channel_id_repair(ids, Record::object());
      });
}

void FavoriteController::finish_channel_id_repair(const std::vector<std::string>& requested_ids,
                                                  const Record& updates) {
  // Cleared before the window test, so a closed window does not leave it set, and before the call
  // at the end, which would return at once otherwise.
  repair_in_progress_ = false;
  if (!window_alive()) return;
  // Each requested id lands in one of the two sets, so the next batch cannot contain it and the
  // sweep runs out of ids.
  for (const std::string& id : requested_ids) {
    if (updates.contains(id)) {
      attempted_ids_.insert(id);
    } else {
      deferred_ids_.insert(id);
    }
  }
  for (const auto& [video_id, channel_id] : updates.items()) {
    window_->remember_item_channel("video:" + video_id, to_text(channel_id));
  }
  const std::optional<std::vector<Record>> items = window_->apply_favorite_channel_ids(updates);
  // Without a list there are no rows to choose from, so the sweep stops here.
  if (!items) return;
  (void)repair_missing_channel_ids(*items, true);
}

}  // namespace vt::app
