// SPDX-License-Identifier: MIT
// The user's local list of saved YouTube playlists.
#pragma once

#include <string>
#include <vector>

#include "base/json.h"
#include "persistence/repository_support.h"

namespace vt::persistence {

class SavedPlaylistRepository : public Repository {
 public:
  using Repository::Repository;

  /// Saves (or saves again, moving it to the top) a playlist item; false without id or title.
  [[nodiscard]] bool add(const Record& playlist_data);
  [[nodiscard]] bool remove(const Record& playlist_id);
  [[nodiscard]] bool contains(const Record& playlist_id);
  /// `SavedPlaylistItem` records, most recently saved first.
  [[nodiscard]] std::vector<Record> get_all();
};

/// The value bound for an id given as a record value: text, number or NULL.
[[nodiscard]] SqlValue id_parameter(const Record& value);

}  // namespace vt::persistence
