// SPDX-License-Identifier: MIT
#include "ui/panels/library_section_store.h"

#include "utils/media_items.h"

namespace vt::ui {

// Keeps the rows, the next-page token and the loading and loaded marks of each section, with a
// generation number that tells a current answer from an outdated one. A request starts with
// begin(), which raises the number, and ends with apply(), which accepts the answer only if its
// number is still the latest. replace_local() and invalidate() raise it too, so they cut off a
// request in flight. A section code not seen before gets an empty entry on first use.
LibrarySectionStore::LibrarySectionStore(const std::vector<std::string>& sections) {
  for (const std::string& section : sections) {
    items_[section] = {};
    next_tokens_[section] = std::nullopt;
    generations_[section] = 0;
  }
}

void LibrarySectionStore::ensure(const std::string& section) {
  if (items_.count(section)) return;
  items_[section] = {};
  next_tokens_[section] = std::nullopt;
  generations_[section] = 0;
}

std::pair<long long, std::optional<std::string>> LibrarySectionStore::begin(const std::string& section,
                                                                            bool reset) {
  ensure(section);
  const long long generation = ++generations_[section];
  loading_.insert(section);
  // Copied before the reset below clears the stored token; a first page is asked for without one.
  std::optional<std::string> token = reset ? std::nullopt : next_tokens_[section];
  if (reset) {
    items_[section].clear();
    next_tokens_[section].reset();
  }
  return {generation, std::move(token)};
}

LibrarySectionUpdate LibrarySectionStore::apply(const std::string& section, long long generation, bool reset,
                                                const Record& result) {
  ensure(section);
  LibrarySectionUpdate update;
  update.reset = reset;
  // If begin() gave 4 and invalidate() then made it 5, the answer carrying 4 returns here with
  // `accepted` unset and changes nothing.
  if (generation != generations_[section]) return update;
  update.accepted = true;
  loading_.erase(section);
  const Record* error = find_value(result, "error");
  if (error != nullptr && is_set(*error)) {
    // A first page that failed leaves the section unsettled, so the next visit asks again
    // instead of showing an empty section for the rest of the run; a later page that failed
    // keeps the pages already shown and their token.
    if (!reset) loaded_.insert(section);
    update.items = items_[section];
    update.next_page_token = next_tokens_[section];
    update.error = *error;
    return update;
  }
  std::vector<Record> incoming;
  if (const Record* results = find_value(result, "results"); results != nullptr && results->is_array())
    incoming.assign(results->begin(), results->end());
  std::vector<Record>& stored = items_[section];
  if (reset) stored.clear();
  // A later page can repeat rows already held, so it is compared with them first; a first page has
  // nothing to be compared with.
  update.new_items = reset ? std::move(incoming) : dedupe_media_items(stored, incoming);
  stored.insert(stored.end(), update.new_items.begin(), update.new_items.end());
  const Record* token = find_value(result, "nextPageToken");
  // A missing, null, non-string or empty token all mean that no page follows.
  next_tokens_[section] =
      token != nullptr && token->is_string() && !token->get_ref<const std::string&>().empty()
          ? std::optional<std::string>(token->get<std::string>())
          : std::nullopt;
  loaded_.insert(section);
  update.items = stored;
  update.next_page_token = next_tokens_[section];
  return update;
}

std::vector<Record> LibrarySectionStore::replace_local(const std::string& section,
                                                       std::vector<Record> items) {
  ensure(section);
  // Local rows are complete at once, so any request still open for this section is outdated.
  ++generations_[section];
  loading_.erase(section);
  items_[section] = std::move(items);
  next_tokens_[section].reset();
  loaded_.insert(section);
  return items_[section];
}

void LibrarySectionStore::invalidate(const std::string& section, bool clear_items) {
  ensure(section);
  ++generations_[section];
  loading_.erase(section);
  loaded_.erase(section);
  next_tokens_[section].reset();
  if (clear_items) items_[section].clear();
}

// Refers to the stored rows themselves, so later changes to the section show through it.
const std::vector<Record>& LibrarySectionStore::items(const std::string& section) {
  ensure(section);
  return items_[section];
}

std::optional<std::string> LibrarySectionStore::next_token(const std::string& section) {
  ensure(section);
  return next_tokens_[section];
}

// Changes the rows only: the section does not count as loaded through this call.
void LibrarySectionStore::set_items(const std::string& section, std::vector<Record> items) {
  ensure(section);
  items_[section] = std::move(items);
}

}  // namespace vt::ui
