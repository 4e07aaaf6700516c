// SPDX-License-Identifier: MIT
#include "utils/mnemonic_moves.h"

#include <algorithm>
#include <cstddef>

namespace vt {

namespace {

/// How many labels one keyless label's full search may enter. Small windows never come near it;
/// a window of many labels sharing few letters would try every order of moves among them.
constexpr std::size_t FULL_SEARCH_STEPS = 5000;

/// The search for one keyless label: it takes a key, the labels holding that key and showing
/// with it move to another key of theirs, and so on, each move made at once and undone when
/// the moves after it fail. A key a label gives up is free for every label that does not show
/// with its new holder, so a chain may come back to a key its start took. Searched with a
/// growing bound on the labels moved, so the first found moves the fewest.
class KeySearch {
 public:
  KeySearch(std::vector<MovableLabel>& labels, const ShownTogether& together)
      : labels_(labels), together_(together), moving_(labels.size(), false) {}

  [[nodiscard]] bool give_key(std::size_t start) {
    steps_ = 0;
    for (most_moves_ = 0;; ++most_moves_) {
      if (search_from(start)) return true;
      // Nothing was left out for the bound: more moves would find nothing more.
      if (!bound_met_ || steps_ > FULL_SEARCH_STEPS) break;
    }
    if (steps_ <= FULL_SEARCH_STEPS) return false;
    // Each label moves at most once in this search, whether its moves were kept or undone: the
    // search ends soon, though an order it no longer tries could have found a key.
    once_only_ = true;
    most_moves_ = labels_.size();
    const bool found = search_from(start);
    once_only_ = false;
    return found;
  }

 private:
  [[nodiscard]] bool search_from(std::size_t start) {
    std::fill(moving_.begin(), moving_.end(), false);
    moving_[start] = true;
    moves_ = 0;
    bound_met_ = false;
    return move(start);
  }

  /// The labels other than `label` that hold `key` and show with it.
  [[nodiscard]] std::vector<std::size_t> holders(std::size_t label, const std::string& key) const {
    std::vector<std::size_t> found;
    for (std::size_t other = 0; other < labels_.size(); ++other) {
      if (other != label && labels_[other].key == key && together_[label][other]) found.push_back(other);
    }
    return found;
  }

  /// Gives `label` another of its keys, moving the labels that hold it; false, with every key
  /// as it was, when it finds none.
  [[nodiscard]] bool move(std::size_t label) {
    if (!once_only_ && ++steps_ > FULL_SEARCH_STEPS) return false;
    struct Option {
      const std::string* key;
      std::vector<std::size_t> holders;
    };
    std::vector<Option> options;
    for (const std::string& key : labels_[label].keys) {
      if (key == labels_[label].key) continue;
      std::vector<std::size_t> held = holders(label, key);
      // A label already moving in this search holds a key it has just taken: never taken back.
      if (std::any_of(held.begin(), held.end(), [&](std::size_t other) { return moving_[other]; })) continue;
      options.push_back({&key, std::move(held)});
    }
    // A free key first, then the keys that fewer labels must give up.
    std::stable_sort(options.begin(), options.end(),
                     [](const Option& a, const Option& b) { return a.holders.size() < b.holders.size(); });
    for (const Option& option : options) {
      if (option.holders.empty()) {
        labels_[label].key = *option.key;
        return true;
      }
      // Searching each label once, a label an earlier option moved stays where it is.
      if (std::any_of(option.holders.begin(), option.holders.end(),
                      [&](std::size_t other) { return moving_[other]; }))
        continue;
      if (moves_ + option.holders.size() > most_moves_) {
        bound_met_ = true;
        continue;
      }
      std::vector<std::string> before;
      before.reserve(labels_.size());
      for (const MovableLabel& each : labels_) before.push_back(each.key);
      const std::vector<bool> was_moving = moving_;
      labels_[label].key = *option.key;
      for (std::size_t other : option.holders) moving_[other] = true;
      moves_ += option.holders.size();
      if (std::all_of(option.holders.begin(), option.holders.end(),
                      [&](std::size_t other) { return move(other); }))
        return true;
      for (std::size_t i = 0; i < labels_.size(); ++i) labels_[i].key = std::move(before[i]);
      moves_ -= option.holders.size();
      if (!once_only_) moving_ = was_moving;
    }
    return false;
  }

  std::vector<MovableLabel>& labels_;
  const ShownTogether& together_;
  std::vector<bool> moving_;    ///< the labels this search moves (or, once only, has moved)
  std::size_t moves_ = 0;       ///< labels moving now, the start aside
  std::size_t most_moves_ = 0;  ///< the bound on them
  std::size_t steps_ = 0;       ///< labels entered by this label's full search
  bool bound_met_ = false;      ///< a move was left out for the bound
  bool once_only_ = false;
};

}  // namespace

void move_keys_to_keyless_labels(std::vector<MovableLabel>& labels, const ShownTogether& together) {
  KeySearch search(labels, together);
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (labels[i].key.empty() && !labels[i].keys.empty()) (void)search.give_key(i);
  }
}

}  // namespace vt
