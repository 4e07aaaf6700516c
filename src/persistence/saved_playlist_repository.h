// SPDX-License-Identifier: MIT
// The user's local list of saved YouTube playlists.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/json.h"
#include "persistence/clock.h"
#include "persistence/repository_support.h"

namespace vt::persistence {

class SavedPlaylistRepository {
 public:
  SavedPlaylistRepository(ConnectionFactory connection_factory, std::mutex& lock, std::shared_ptr<const Clock> clock);

  /// Saves (or saves again, moving it to the top) a playlist item; false without id or title.
  [[nodiscard]] bool add(const Record& playlist_data);
  [[nodiscard]] bool remove(const Record& playlist_id);
  [[nodiscard]] bool contains(const Record& playlist_id);
  /// `SavedPlaylistItem` records, most recently saved first.
  [[nodiscard]] std::vector<Record> get_all();

 private:
  ConnectionFactory connection_factory_;
  std::mutex& lock_;
  std::shared_ptr<const Clock> clock_;
};

/// The value bound for an id given as a record value: text, number or NULL.
[[nodiscard]] SqlValue id_parameter(const Record& value);

}  // namespace vt::persistence
