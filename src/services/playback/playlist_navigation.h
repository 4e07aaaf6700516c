// SPDX-License-Identifier: MIT
// The model of what plays: the play queue, the current list that playback moves through (with
// the list control it came from), and the playback mode that decides where the next and the
// previous item come from. The main window and the player window share the one instance, on
// the GUI thread only; it takes no locks and touches no files or settings.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "core/config.h"

namespace vt::services {

/// What the play queue reads of the list control a current list was loaded from. The list
/// controls hand out one shared source each for their lifetime; the manager keeps only a weak
/// reference, so a destroyed control reads as a source that can no longer be read.
class PlayListSource {
 public:
  virtual ~PlayListSource() = default;
  /// The control's content generation (raised whenever its whole content is replaced or
  /// cleared, kept when a page is appended); nullopt for a source that keeps none.
  /// May throw when the control can no longer be read.
  [[nodiscard]] virtual std::optional<std::uint64_t> content_generation() const = 0;
  /// The records the control shows now, row by row; nullopt for a source without media items.
  /// May throw when the control can no longer be read.
  [[nodiscard]] virtual std::optional<std::vector<Record>> media_items() const = 0;
};

using SpeakCallback = std::function<void(const std::string& text)>;

class PlaylistManager {
 public:
  /// The three modes the manager cycles through, in cycle order.
  static constexpr std::array<std::string_view, 3> PLAYBACK_MODES = {config::PLAYBACK_MODE_QUEUE_THEN_SEARCH,
                                                                     config::PLAYBACK_MODE_SEARCH_ONLY,
                                                                     config::PLAYBACK_MODE_QUEUE_ONLY};

  PlaylistManager();

  // The play queue.

  /// Appends a four-key queue item (id, cleaned title, cleaned channel, duration); false, with
  /// "queue_already_in" spoken, when the id is already queued.
  bool add_to_queue(const std::string& video_id, const Record& title,
                    const SpeakCallback& speak_callback = {}, const Record& channel = nullptr,
                    const Record& duration = nullptr);
  /// Cleaned copies of the queued items, head first.
  [[nodiscard]] std::vector<Record> get_queue() const;
  [[nodiscard]] std::size_t get_queue_length() const { return queue_.size(); }
  void clear_queue() { queue_.clear(); }
  /// The removed record itself, or nullopt for an index outside the queue (never counted
  /// from the end).
  std::optional<Record> remove_queue_item(std::int64_t index);
  /// Swaps the item at `index` with the one `direction` places away; its new index, or
  /// nullopt when either position is outside the queue.
  std::optional<std::int64_t> move_queue_item(std::int64_t index, std::int64_t direction);
  /// The queued records as stored.
  [[nodiscard]] const std::vector<Record>& queue() const { return queue_; }
  /// Replaces the queue as it stands (a queue backup being imported); records without an id
  /// are not kept, since nothing could play them.
  void set_queue(std::vector<Record> items);

  // The current list.

  /// Makes cleaned copies of `results_list` the current list, positioned on the first item
  /// whose id is `current_played_item_id` (else before the first item), and remembers the
  /// source and its generation. The queue and the mode stay.
  void load_search_results(const std::vector<Record>& results_list,
                           std::string_view current_played_item_id = {},
                           const std::shared_ptr<const PlayListSource>& source_ref = nullptr,
                           const Record& context = nullptr);
  /// True when `source_ref` is the very source recorded and still shows what was loaded.
  [[nodiscard]] bool owns_active_source(const std::shared_ptr<const PlayListSource>& source_ref) const;
  /// Takes what the recorded source shows now (pages appended since loading) as the current
  /// list, kept on `current_video_id` when given; false when nothing changed. A source that
  /// was replaced, cleared or destroyed is forgotten.
  bool refresh_from_active_source(std::string_view current_video_id = {});
  /// A copy of the collection context of the current list; an empty record when it shows no
  /// collection.
  [[nodiscard]] Record get_current_list_context() const { return current_list_context_; }
  [[nodiscard]] const std::vector<Record>& current_search_results() const { return current_search_results_; }
  [[nodiscard]] std::int64_t current_search_index() const { return current_search_index_; }
  /// The player moves the position, e.g. back to -1 to start the list again.
  void set_current_search_index(std::int64_t index) { current_search_index_ = index; }
  [[nodiscard]] bool has_active_source() const { return has_active_source_; }

  // Playback modes and stepping.

  /// Moves to the next of the three modes and returns its text.
  std::string toggle_playback_mode();
  [[nodiscard]] const std::string& get_current_playback_mode() const { return current_playback_mode_; }
  [[nodiscard]] std::size_t current_playback_mode_index() const { return current_playback_mode_index_; }
  /// A non-empty record without "type", or of type "video".
  [[nodiscard]] static bool is_playable_item(const Record& item);
  /// The next or previous record of the current list (the stored record), moving the index;
  /// nullopt at either end, the index then unchanged.
  std::optional<Record> get_next_from_search();
  std::optional<Record> get_previous_from_search();
  /// A cleaned copy of the next playable item by the mode: queue items are taken off the
  /// queue as they are returned; nullopt when there is nothing to play.
  std::optional<Record> get_next_track();
  /// A cleaned copy of the previous playable item of the current list (never from the
  /// queue, whose items left it when they played). The playing id does not matter.
  std::optional<Record> get_previous_track(std::string_view current_video_id_being_played = {});

  // State for the playback snapshot.

  /// The five-key state record: queue, current_search_results, current_search_index,
  /// current_playback_mode, current_list_context. Copies throughout.
  [[nodiscard]] Record get_state() const;
  /// Takes a state back, field by field: a missing or unusable field gets its empty value
  /// (index -1, default mode). Never throws, whatever `state` holds. The source is dropped.
  void restore_state(const Record& state);

 private:
  void forget_active_source();
  /// The index brought into -1 .. size, so that no step reads outside the list.
  [[nodiscard]] std::int64_t bounded_index() const;

  std::vector<Record> queue_;
  std::vector<Record> current_search_results_;
  std::int64_t current_search_index_ = -1;
  std::weak_ptr<const PlayListSource> active_list_source_;
  bool has_active_source_ = false;
  std::optional<std::uint64_t> active_list_generation_;
  Record current_list_context_ = Record::object();
  std::size_t current_playback_mode_index_ = 0;
  std::string current_playback_mode_;
};

}  // namespace vt::services
