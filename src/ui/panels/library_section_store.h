// SPDX-License-Identifier: MIT
// The Library page's cache of its sections: per section the items shown so far, the next
// page's token, whether it has settled and whether a request is in flight, and a generation
// that lets the answer of a superseded request be recognised and dropped. No user interface,
// no threads: the page begins a request here, makes it on a worker and applies the answer on
// the GUI thread.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/json.h"

namespace vt::ui {

/// What one answer did to a section.
struct LibrarySectionUpdate {
  /// False: the answer belonged to a superseded request and was dropped (nothing else is set).
  bool accepted = false;
  bool reset = false;
  /// The section's whole list after the answer (a copy).
  std::vector<Record> items;
  /// What this answer added.
  std::vector<Record> new_items;
  std::optional<std::string> next_page_token;
  /// The answer's error code; none on success.
  Record error;
};

class LibrarySectionStore {
 public:
  explicit LibrarySectionStore(const std::vector<std::string>& sections);

  /// Announces a request: its generation and the page token to ask for (none: the first
  /// page). A reset empties the section's list and token at once.
  [[nodiscard]] std::pair<long long, std::optional<std::string>> begin(const std::string& section,
                                                                       bool reset = false);
  /// Applies the answer `result` ("results", "nextPageToken", "error"; none counts as an
  /// empty last page) of the request `begin` numbered `generation`.
  [[nodiscard]] LibrarySectionUpdate apply(const std::string& section, long long generation, bool reset,
                                           const Record& result);
  /// Puts locally read content in place as the section's whole content; a copy of it.
  std::vector<Record> replace_local(const std::string& section, std::vector<Record> items);
  /// Marks the section out of date and supersedes a request in flight.
  void invalidate(const std::string& section, bool clear_items = false);

  [[nodiscard]] const std::vector<Record>& items(const std::string& section);
  [[nodiscard]] std::optional<std::string> next_token(const std::string& section);
  [[nodiscard]] bool is_loaded(const std::string& section) const { return loaded_.count(section) > 0; }
  [[nodiscard]] bool is_loading(const std::string& section) const { return loading_.count(section) > 0; }
  [[nodiscard]] bool any_loading() const { return !loading_.empty(); }
  /// Lets the section be fetched again when next shown, keeping its items.
  void mark_not_loaded(const std::string& section) { loaded_.erase(section); }
  /// Replaces the cached list (after a deletion elsewhere).
  void set_items(const std::string& section, std::vector<Record> items);

 private:
  void ensure(const std::string& section);

  std::map<std::string, std::vector<Record>> items_;
  std::map<std::string, std::optional<std::string>> next_tokens_;
  std::map<std::string, long long> generations_;
  std::set<std::string> loaded_;
  std::set<std::string> loading_;
};

}  // namespace vt::ui
