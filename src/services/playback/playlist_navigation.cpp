// SPDX-License-Identifier: MIT
#include "services/playback/playlist_navigation.h"

#include <algorithm>
#include <utility>

#include "core/translations.h"
#include "utils/cache_utils.h"
#include "utils/text_utils.h"

namespace vt::services {

namespace {

// Keeps the play queue and the current list, and steps through them according to the playback
// mode. get_next_track drains the queue, walks the list, or does the first and then the second,
// while get_previous_track only walks the list backwards. The list position is an index where -1
// means before the first item. A list loaded from a control can later be re-read through
// refresh_from_active_source, as long as that control still has the content generation recorded at
// load. get_state and restore_state carry the queue, list, index, mode and context through a
// record; the source is not part of it.
constexpr std::size_t mode_position(std::string_view mode) {
  for (std::size_t i = 0; i < PlaylistManager::PLAYBACK_MODES.size(); ++i) {
    if (PlaylistManager::PLAYBACK_MODES[i] == mode) return i;
  }
  return PlaylistManager::PLAYBACK_MODES.size();
}

// Worked out at compile time, so a default that is not among the modes stops the build through the
// assertion below instead of failing at run time.
constexpr std::size_t DEFAULT_MODE_POSITION = mode_position(config::DEFAULT_PLAYBACK_MODE);
// The constructor and restore_state index PLAYBACK_MODES with this position unchecked; the
// not-found value would read one past the end.
static_assert(DEFAULT_MODE_POSITION < PlaylistManager::PLAYBACK_MODES.size(),
              "the default playback mode is one of the cycled modes");

/// The first position whose record has the id `id`, or -1.
std::int64_t position_of_id(const std::vector<Record>& items, std::string_view id) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Only a text id can match: a record whose id is the number 5 is not found by "5". The
    // is_string check must come first, because get_ref throws on another type.
    const Record* value = find_value(items[i], "id");
    if (value && value->is_string() && value->get_ref<const std::string&>() == id) {
      return static_cast<std::int64_t>(i);
    }
  }
  return -1;
}

/// Cleaned copies of the records of a list value; anything that is not a record cannot be a
/// media item and is left out. `index`, a position in `value`, is moved with its record; when
/// its own element is left out it stays just before the next kept one.
std::vector<Record> cleaned_records(const Record& value, std::int64_t* index = nullptr) {
  std::vector<Record> out;
  if (!value.is_array()) return out;
  // Counts down once for each dropped element at or before the index. For [A, 5, B] and index 2
  // the 5 is dropped, giving 1, which is B's place in the result. Index 1, the dropped element
  // itself, becomes 0, so the next step reaches B.
  std::int64_t moved_index = index ? *index : -1;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const Record& element = value[i];
    if (element.is_object()) {
      out.push_back(clean_media_item_text(element));
    } else if (index && static_cast<std::int64_t>(i) <= *index) {
      --moved_index;
    }
  }
  // A negative index means no position and is left alone. Dropping the element at index 0 gives
  // -1, before the first item.
  if (index && *index >= 0) *index = std::max<std::int64_t>(moved_index, -1);
  return out;
}

/// The stored index of a state: whole numbers, real numbers cut toward zero and texts of
/// decimal digits; anything else (none, truth values, letters, records) is -1.
std::int64_t read_state_index(const Record* value) {
  // The null check comes before any use of the value, since a state without the key arrives here
  // as a null pointer.
  if (value == nullptr || value->is_boolean()) return -1;
  if (!value->is_number() && !value->is_string()) return -1;
  return read_memo_limit(*value).value_or(-1);
}

}  // namespace

PlaylistManager::PlaylistManager()
    : current_playback_mode_index_(DEFAULT_MODE_POSITION),
      current_playback_mode_(PLAYBACK_MODES[DEFAULT_MODE_POSITION]) {}

// The id alone decides what a duplicate is; a different title or channel does not make a second
// entry. Nothing in the queue changes when the id is found.
bool PlaylistManager::add_to_queue(const std::string& video_id, const Record& title,
                                   const SpeakCallback& speak_callback, const Record& channel,
                                   const Record& duration) {
  if (position_of_id(queue_, video_id) >= 0) {
    if (speak_callback) {
      // The title as the caller gave it; a missing one is named like a queued item without one.
      const std::string shown = title.is_null() ? _("unknown_video") : to_text(title);
      speak_callback(_("queue_already_in", {{"title", shown}}));
    }
    return false;
  }
  const std::string not_applicable = _("not_applicable");
  Record item = Record::object();
  item["id"] = video_id;
  item["title"] = clean_display_string(title, _("unknown_video"));
  item["channel"] = clean_display_string(channel, not_applicable);
  // Unlike title and channel, a duration that is set is stored as given, without cleaning.
  item["duration"] = is_set(duration) ? duration : Record(not_applicable);
  queue_.push_back(std::move(item));
  // Spoken after the append, so the count includes the new item: with two items queued before, it
  // says 3. The title is read back from the queue and is therefore the cleaned one.
  if (speak_callback) {
    speak_callback(_("queue_added", {{"title", queue_.back()["title"].get<std::string>()},
                                     {"count", static_cast<std::int64_t>(queue_.size())}}));
  }
  return true;
}

std::vector<Record> PlaylistManager::get_queue() const { return clean_media_items(queue_); }

std::optional<Record> PlaylistManager::remove_queue_item(std::int64_t index) {
  if (index < 0 || index >= static_cast<std::int64_t>(queue_.size())) return std::nullopt;
  // The record is moved out before erase, which shifts the later items down by one and would
  // otherwise destroy it.
  Record removed = std::move(queue_[static_cast<std::size_t>(index)]);
  queue_.erase(queue_.begin() + index);
  return removed;
}

// This is a swap, not a shift: with a direction beyond 1 or -1 the items in between keep their
// places. In a queue of 5, index 1 accepts directions from -1 to 3; 4 would land on position 5 and
// gives nullopt.
std::optional<std::int64_t> PlaylistManager::move_queue_item(std::int64_t index, std::int64_t direction) {
  const auto length = static_cast<std::int64_t>(queue_.size());
  if (index < 0 || index >= length) return std::nullopt;
  // Checked before adding, so that no direction can overflow.
  if (direction < -index || direction >= length - index) return std::nullopt;
  const std::int64_t new_index = index + direction;
  std::swap(queue_[static_cast<std::size_t>(index)], queue_[static_cast<std::size_t>(new_index)]);
  return new_index;
}

void PlaylistManager::set_queue(std::vector<Record> items) {
  // Filters the incoming list before it replaces the queue. Duplicate ids are kept here; only
  // add_to_queue checks for them.
  std::erase_if(items, [](const Record& item) { return !is_set(item, "id"); });
  queue_ = std::move(items);
}

void PlaylistManager::load_search_results(const std::vector<Record>& results_list,
                                          std::string_view current_played_item_id,
                                          const std::shared_ptr<const PlayListSource>& source_ref,
                                          const Record& context) {
  current_search_results_ = clean_media_items(results_list);
  current_search_index_ = -1;
  active_list_source_ = source_ref;
  // Kept apart from the weak pointer, because an expired pointer and one never set both lock to
  // null. The flag tells refresh_from_active_source that there was a source to forget.
  has_active_source_ = source_ref != nullptr;
  active_list_generation_.reset();
  if (source_ref) {
    try {
      active_list_generation_ = source_ref->content_generation();
    } catch (...) {
      // A control that cannot be read now will not own the list at the next refresh either.
      active_list_generation_.reset();
    }
  }
  current_list_context_ = context.is_object() ? context : Record::object();
  if (!current_played_item_id.empty() && !current_search_results_.empty()) {
    // An id that is not in the list gives -1, which is also the position before the first item, so
    // the next step starts at the top.
    current_search_index_ = position_of_id(current_search_results_, current_played_item_id);
  }
}

// Both the identity and the generation must match. The same control with replaced content no
// longer owns the list, while one that only had pages appended still does.
bool PlaylistManager::owns_active_source(const std::shared_ptr<const PlayListSource>& source_ref) const {
  if (!source_ref) return false;
  const auto recorded = active_list_source_.lock();
  if (!recorded || recorded.get() != source_ref.get()) return false;
  try {
    // Two empty optionals compare equal, so a source that keeps no generation goes on owning its
    // list.
    return source_ref->content_generation() == active_list_generation_;
  } catch (...) {
    return false;
  }
}

void PlaylistManager::forget_active_source() {
  active_list_source_.reset();
  has_active_source_ = false;
  active_list_generation_.reset();
}

bool PlaylistManager::refresh_from_active_source(std::string_view current_video_id) {
  if (!has_active_source_) return false;
  const auto source = active_list_source_.lock();
  // A destroyed control or a changed generation ends the link for good; later calls return at the
  // flag check until a list is loaded with a source again.
  if (!source || !owns_active_source(source)) {
    forget_active_source();
    return false;
  }
  try {
    std::optional<std::vector<Record>> shown = source->media_items();
    // Nothing to show is not a reason to drop the source: the current list stays and a later
    // refresh may succeed.
    if (!shown || shown->empty()) return false;
    std::vector<Record> copies = clean_media_items(*shown);
    std::int64_t playing_at = -1;
    if (!current_video_id.empty()) {
      playing_at = position_of_id(copies, current_video_id);
      // The playing item must be in the new rows, or the index would point at something else. The
      // old list and index are kept, as nothing has been assigned yet.
      if (playing_at < 0) return false;
    }
    // Replaced only after every check has passed, so each earlier return leaves the old list
    // whole.
    current_search_results_ = std::move(copies);
    const auto length = static_cast<std::int64_t>(current_search_results_.size());
    if (playing_at >= 0) {
      current_search_index_ = playing_at;
    } else if (current_search_index_ >= length) {
      // Without a playing id the index keeps its number, and is pulled back only when the list
      // became shorter: index 9 with 4 rows becomes 3.
      current_search_index_ = length - 1;
    }
    return true;
  } catch (...) {
    forget_active_source();
    return false;
  }
}

std::string PlaylistManager::toggle_playback_mode() {
  // Wraps after the last mode: with three modes, 2 becomes 0. The index and the text must change
  // together, since stepping compares the text and cycling uses the index.
  current_playback_mode_index_ = (current_playback_mode_index_ + 1) % PLAYBACK_MODES.size();
  current_playback_mode_ = PLAYBACK_MODES[current_playback_mode_index_];
  return current_playback_mode_;
}

bool PlaylistManager::is_playable_item(const Record& item) {
  if (!item.is_object() || item.empty()) return false;
  const Record* type = find_value(item, "type");
  // A record without the key counts as playable, but a key holding null or a number does not.
  return type == nullptr || (type->is_string() && type->get_ref<const std::string&>() == "video");
}

std::int64_t PlaylistManager::bounded_index() const {
  // Only a restored state can hold an index outside the list; clamp it so that stepping back
  // from beyond the end reaches the last item and stepping on from below -1 the first.
  const auto length = static_cast<std::int64_t>(current_search_results_.size());
  // With 3 items, a stored 9 becomes 3, so stepping back gives index 2 and stepping on gives
  // nothing; -5 becomes -1, so stepping on gives index 0. An empty list gives the range -1 to 0,
  // which clamp still accepts.
  return std::clamp<std::int64_t>(current_search_index_, -1, length);
}

std::optional<Record> PlaylistManager::get_next_from_search() {
  const auto length = static_cast<std::int64_t>(current_search_results_.size());
  const std::int64_t index = bounded_index();
  // The member index is written only after this check, so a refused step leaves even an
  // out-of-range value as it was.
  if (length == 0 || index >= length - 1) return std::nullopt;
  current_search_index_ = index + 1;
  return current_search_results_[static_cast<std::size_t>(current_search_index_)];
}

std::optional<Record> PlaylistManager::get_previous_from_search() {
  const std::int64_t index = bounded_index();
  if (current_search_results_.empty() || index <= 0) return std::nullopt;
  current_search_index_ = index - 1;
  return current_search_results_[static_cast<std::size_t>(current_search_index_)];
}

std::optional<Record> PlaylistManager::get_next_track() {
  const std::string_view mode = current_playback_mode_;
  const bool queue_first =
      mode == config::PLAYBACK_MODE_QUEUE_THEN_SEARCH || mode == config::PLAYBACK_MODE_QUEUE_ONLY;
  const bool list_next =
      mode == config::PLAYBACK_MODE_QUEUE_THEN_SEARCH || mode == config::PLAYBACK_MODE_SEARCH_ONLY;
  if (queue_first) {
    // Unplayable items met here leave the queue for good. In queue-then-search mode an empty queue
    // falls through to the list; in queue-only mode the result is nullopt.
    while (!queue_.empty()) {
      Record head = std::move(queue_.front());
      queue_.erase(queue_.begin());
      if (is_playable_item(head)) return clean_media_item_text(head);
    }
  }
  if (list_next) {
    // Every pass moves the index one further, so skipping unplayable records ends at the end of
    // the list at the latest.
    while (true) {
      std::optional<Record> item = get_next_from_search();
      if (!item || !is_set(*item)) return std::nullopt;
      if (is_playable_item(*item)) return clean_media_item_text(*item);
    }
  }
  return std::nullopt;
}

std::optional<Record> PlaylistManager::get_previous_track(std::string_view current_video_id_being_played) {
  (void)current_video_id_being_played;
  const std::string_view mode = current_playback_mode_;
  // In queue-only mode there is nothing to go back to, because played items have already left the
  // queue.
  if (mode != config::PLAYBACK_MODE_QUEUE_THEN_SEARCH && mode != config::PLAYBACK_MODE_SEARCH_ONLY)
    return std::nullopt;
  while (true) {
    std::optional<Record> item = get_previous_from_search();
    if (!item || !is_set(*item)) return std::nullopt;
    if (is_playable_item(*item)) return clean_media_item_text(*item);
  }
}

Record PlaylistManager::get_state() const {
  Record state = Record::object();
  state["queue"] = Record(clean_media_items(queue_));
  state["current_search_results"] = Record(clean_media_items(current_search_results_));
  state["current_search_index"] = current_search_index_;
  // The mode is saved as its text, not its position, and restore_state looks the text up again.
  state["current_playback_mode"] = current_playback_mode_;
  state["current_list_context"] =
      current_list_context_.is_object() ? current_list_context_ : Record::object();
  return state;
}

void PlaylistManager::restore_state(const Record& state) {
  // Every field is read on its own: a snapshot written by an older or newer version, or
  // imported from a damaged file, must never take the queue, the list or the start-up with it.
  static const Record empty = Record::object();
  // Both branches are lvalues, so this binds without a copy, and the pointers found below point
  // into the caller's record or the static empty one.
  const Record& source = state.is_object() ? state : empty;
  const Record* queue = find_value(source, "queue");
  const Record* results = find_value(source, "current_search_results");
  const Record* context = find_value(source, "current_list_context");
  const Record* index = find_value(source, "current_search_index");
  const Record* mode = find_value(source, "current_playback_mode");

  std::vector<Record> restored_queue = queue ? cleaned_records(*queue) : std::vector<Record>{};
  std::erase_if(restored_queue, [](const Record& item) { return !is_set(item, "id"); });
  queue_ = std::move(restored_queue);

  // Must be read before the list is cleaned: cleaned_records then moves it along with its record
  // when elements are dropped before it.
  std::int64_t restored_index = read_state_index(index);
  current_search_results_ = results ? cleaned_records(*results, &restored_index) : std::vector<Record>{};
  current_search_index_ = restored_index;

  current_list_context_ = (context && context->is_object()) ? *context : Record::object();

  std::string_view mode_text = config::DEFAULT_PLAYBACK_MODE;
  if (mode && mode->is_string() && !mode->get_ref<const std::string&>().empty()) {
    mode_text = mode->get_ref<const std::string&>();
  }
  std::size_t position = mode_position(mode_text);
  // A text that names no mode gives the not-found position, which equals the size of the array,
  // and falls back to the default.
  if (position >= PLAYBACK_MODES.size()) position = DEFAULT_MODE_POSITION;
  current_playback_mode_index_ = position;
  current_playback_mode_ = PLAYBACK_MODES[position];

  // The restored list did not come from a live control; a source left over from before would let
  // the next refresh overwrite it.
  forget_active_source();
}

}  // namespace vt::services
