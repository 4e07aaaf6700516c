// SPDX-License-Identifier: MIT
#include "utils/mnemonic_moves.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace vt {

namespace {

/// How many labels one keyless label's search may enter, for the search with the fewest moves
/// and again for the one that takes the first chain it finds. Every window of the program ends
/// far below it; a window of many labels sharing few letters would try every order of moves.
constexpr std::size_t SEARCH_STEPS = 5000;

constexpr int NO_KEY = -1;

/// The keys of a window as small numbers, each label's in its order.
struct NumberedLabels {
  std::vector<std::vector<int>> keys;
  std::vector<int> key;  ///< held, or NO_KEY
  std::vector<std::string> names;
};

NumberedLabels number_keys(const std::vector<MovableLabel>& labels) {
  NumberedLabels numbered;
  // Most keys are one byte (a-z, digits): a table of them; a look along the names for the rest.
  std::array<int, 256> by_byte;
  by_byte.fill(NO_KEY);
  const auto number = [&](const std::string& key) {
    int* slot = nullptr;
    if (key.size() == 1) {
      slot = &by_byte[static_cast<unsigned char>(key[0])];
      if (*slot != NO_KEY) return *slot;
    } else if (const auto at = std::find(numbered.names.begin(), numbered.names.end(), key);
               at != numbered.names.end()) {
      return static_cast<int>(at - numbered.names.begin());
    }
    numbered.names.push_back(key);
    const int number = static_cast<int>(numbered.names.size()) - 1;
    if (slot != nullptr) *slot = number;
    return number;
  };
  numbered.keys.reserve(labels.size());
  numbered.key.reserve(labels.size());
  for (const MovableLabel& label : labels) {
    std::vector<int>& keys = numbered.keys.emplace_back();
    keys.reserve(label.keys.size());
    for (const std::string& key : label.keys) keys.push_back(number(key));
    numbered.key.push_back(label.key.empty() ? NO_KEY : number(label.key));
  }
  return numbered;
}

/// Whether `start` and every label that holds a key could all hold keys at once, as far as two
/// quick looks can tell (a false answer is always right; a true one may not be): a label left
/// with one key it may take leaves it to none shown with it, and so on while that leaves more
/// such labels; then, in each set of labels shown together with `start` and with each other,
/// every label must have a key of its own (a matching of labels to keys, grown one augmenting
/// path at a time). A window of many labels sharing too few letters is mostly told here, so the
/// search that would try every chain of moves among them is spared.
class KeyCapacity {
 public:
  KeyCapacity(const NumberedLabels& labels, const ShownTogether& together)
      : labels_(labels),
        together_(together),
        holder_(labels.names.size(), NONE),
        seen_(labels.names.size()) {}

  [[nodiscard]] bool allows(std::size_t start) {
    const std::size_t count = labels_.key.size();
    const auto needs_key = [&](std::size_t label) { return label == start || labels_.key[label] != NO_KEY; };
    keys_ = labels_.keys;
    std::vector<bool> settled(count, false);
    for (bool more = true; more;) {
      more = false;
      for (std::size_t label = 0; label < count; ++label) {
        if (!needs_key(label) || settled[label]) continue;
        if (keys_[label].empty()) return false;
        if (keys_[label].size() != 1) continue;
        settled[label] = true;
        more = true;
        for (std::size_t other = 0; other < count; ++other) {
          if (other != label && needs_key(other) && together_[label][other])
            std::erase(keys_[other], keys_[label][0]);
        }
      }
    }
    std::vector<bool> covered(count, false);
    std::vector<std::size_t> clique;
    for (std::size_t seed = 0; seed < count; ++seed) {
      if (covered[seed] || !needs_key(seed) || (seed != start && !together_[start][seed])) continue;
      clique = {start};
      if (seed != start) clique.push_back(seed);
      for (std::size_t other = 0; other < count; ++other) {
        if (other == start || other == seed || !needs_key(other)) continue;
        if (std::all_of(clique.begin(), clique.end(), [&](std::size_t in) { return together_[in][other]; }))
          clique.push_back(other);
      }
      for (std::size_t in : clique) covered[in] = true;
      std::fill(holder_.begin(), holder_.end(), NONE);
      for (std::size_t label : clique) {
        std::fill(seen_.begin(), seen_.end(), false);
        if (!augment(label)) return false;
      }
    }
    return true;
  }

 private:
  static constexpr std::size_t NONE = static_cast<std::size_t>(-1);

  [[nodiscard]] bool augment(std::size_t label) {
    for (int key : keys_[label]) {
      const auto k = static_cast<std::size_t>(key);
      if (seen_[k]) continue;
      seen_[k] = true;
      if (holder_[k] == NONE || augment(holder_[k])) {
        holder_[k] = label;
        return true;
      }
    }
    return false;
  }

  const NumberedLabels& labels_;
  const ShownTogether& together_;
  std::vector<std::vector<int>> keys_;  ///< each label's keys, less those left to another
  std::vector<std::size_t> holder_;     ///< of each key in the matching
  std::vector<bool> seen_;
};

/// The search for one keyless label. It takes a key; each label holding that key and showing
/// with it must move to another key of its own, and takes one in turn, and so on. A key a label
/// gives up is free for every label that does not show with its new holder, so a chain may come
/// back to a key its start took, and a key held on two pages sends both holders on. Every key of
/// every label that must move is tried, each with every way the labels after it can move, so a
/// chain is found whenever one exists; with a growing bound on the labels moved, the first one
/// found moves the fewest.
class KeySearch {
 public:
  KeySearch(NumberedLabels& labels, const ShownTogether& together)
      : labels_(labels),
        together_(together),
        capacity_(labels, together),
        shown_with_(labels.key.size()),
        shown_with_known_(labels.key.size(), false),
        held_(labels.names.size()),
        state_(labels.key.size(), State::still) {}

  [[nodiscard]] bool give_key(std::size_t start) {
    if (!capacity_.allows(start)) return false;
    steps_ = 0;
    for (most_moves_ = 0; most_moves_ < labels_.key.size(); ++most_moves_) {
      if (search_from(start)) return true;
      // Nothing was left out for the bound: more moves would find nothing more.
      if (!bound_met_ || steps_ > SEARCH_STEPS) break;
    }
    if (steps_ <= SEARCH_STEPS) return false;
    // Too many ways for the fewest moves: any chain will do, found depth first.
    steps_ = 0;
    most_moves_ = labels_.key.size();
    return search_from(start);
  }

 private:
  enum class State : std::uint8_t {
    still,   ///< keeps its key
    moving,  ///< must take another key (the start: its first)
    moved,   ///< has taken its new key
  };

  /// The labels shown with `label`, itself aside; found once, for the labels a search enters.
  [[nodiscard]] const std::vector<std::size_t>& shown_with(std::size_t label) {
    if (!shown_with_known_[label]) {
      shown_with_known_[label] = true;
      const std::vector<bool>& row = together_[label];
      for (std::size_t other = 0; other < row.size(); ++other) {
        if (other != label && row[other]) shown_with_[label].push_back(other);
      }
    }
    return shown_with_[label];
  }

  [[nodiscard]] bool search_from(std::size_t start) {
    std::fill(state_.begin(), state_.end(), State::still);
    state_[start] = State::moving;
    moving_ = {start};
    moves_ = 0;
    bound_met_ = false;
    return move_next();
  }

  /// Gives the labels that must move other keys, the last one first; false, with every key and
  /// every label as it was, when they cannot all move within the bound.
  [[nodiscard]] bool move_next() {
    if (moving_.empty()) return true;
    if (++steps_ > SEARCH_STEPS) return false;
    const std::size_t label = moving_.back();
    moving_.pop_back();
    // What the labels shown with this one hold, each key once: whether a label that has moved
    // holds it (then it is not to be had) and how many still to give it up.
    ++stamp_;
    const std::vector<std::size_t>& neighbours = shown_with(label);
    for (std::size_t other : neighbours) {
      const int key = labels_.key[other];
      if (key == NO_KEY) continue;
      KeyHeld& held = held_[static_cast<std::size_t>(key)];
      if (held.stamp != stamp_) held = {stamp_, false, 0, NOT_AN_OPTION};
      if (state_[other] == State::moved) held.by_moved = true;
      if (state_[other] == State::still) ++held.still;
    }
    // This label's options go on stacks shared by the whole search, so a step allocates nothing.
    const std::size_t first_option = options_.size();
    const std::size_t first_holder_of_all = holders_.size();
    std::size_t most_holders = 0;
    for (int key : labels_.keys[label]) {
      if (key == labels_.key[label]) continue;
      KeyHeld& held = held_[static_cast<std::size_t>(key)];
      const bool any = held.stamp == stamp_;
      if (any && held.by_moved) continue;
      const std::size_t holders = any ? held.still : 0;
      if (moves_ + holders > most_moves_) {
        bound_met_ = true;
        continue;
      }
      if (any) held.next = holders_.size();
      options_.push_back({key, holders_.size(), holders});
      holders_.resize(holders_.size() + holders);
      most_holders = std::max(most_holders, holders);
    }
    for (std::size_t other : neighbours) {
      const int key = labels_.key[other];
      if (key == NO_KEY || state_[other] != State::still) continue;
      KeyHeld& held = held_[static_cast<std::size_t>(key)];
      if (held.next != NOT_AN_OPTION) holders_[held.next++] = other;
    }
    const std::size_t last_option = options_.size();
    const int own_key = labels_.key[label];
    bool found = false;
    // A free key first, then the keys that fewer labels must give up, each in the label's order.
    for (std::size_t holders = 0; holders <= most_holders && !found && steps_ <= SEARCH_STEPS; ++holders) {
      for (std::size_t i = first_option; i < last_option && !found && steps_ <= SEARCH_STEPS; ++i) {
        const Option option = options_[i];
        if (option.holders != holders) continue;
        labels_.key[label] = option.key;
        state_[label] = State::moved;
        for (std::size_t h = option.first_holder; h < option.first_holder + option.holders; ++h) {
          state_[holders_[h]] = State::moving;
          moving_.push_back(holders_[h]);
        }
        moves_ += option.holders;
        found = move_next();
        if (found) break;
        moves_ -= option.holders;
        for (std::size_t h = option.first_holder; h < option.first_holder + option.holders; ++h)
          state_[holders_[h]] = State::still;
        moving_.resize(moving_.size() - option.holders);
        state_[label] = State::moving;
        labels_.key[label] = own_key;
      }
    }
    holders_.resize(first_holder_of_all);
    options_.resize(first_option);
    if (!found) moving_.push_back(label);
    return found;
  }

  struct Option {
    int key;
    std::size_t first_holder;  ///< in holders_: the labels that keep this key now and must then move
    std::size_t holders;
  };
  static constexpr std::size_t NOT_AN_OPTION = static_cast<std::size_t>(-1);
  /// One key among the labels shown with the label a step moves.
  struct KeyHeld {
    std::size_t stamp = 0;  ///< the step that counted it
    bool by_moved = false;
    std::size_t still = 0;             ///< holders that still keep it
    std::size_t next = NOT_AN_OPTION;  ///< where its next holder goes in holders_, when an option
  };

  NumberedLabels& labels_;
  const ShownTogether& together_;
  KeyCapacity capacity_;
  std::vector<std::vector<std::size_t>> shown_with_;
  std::vector<bool> shown_with_known_;
  std::vector<KeyHeld> held_;  ///< by key
  std::size_t stamp_ = 0;
  std::vector<State> state_;
  std::vector<std::size_t> moving_;  ///< the labels that must move and have not yet
  std::vector<Option> options_;      ///< the options of every label being moved, in turn
  std::vector<std::size_t> holders_;
  std::size_t moves_ = 0;       ///< labels moved or moving, the start aside
  std::size_t most_moves_ = 0;  ///< the bound on them
  std::size_t steps_ = 0;       ///< labels entered by this phase of the search
  bool bound_met_ = false;      ///< a move was left out for the bound
};

}  // namespace

void move_keys_to_keyless_labels(std::vector<MovableLabel>& labels, const ShownTogether& together) {
  const auto keyless = [](const MovableLabel& label) { return label.key.empty() && !label.keys.empty(); };
  if (std::none_of(labels.begin(), labels.end(), keyless)) return;
  NumberedLabels numbered = number_keys(labels);
  KeySearch search(numbered, together);
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (numbered.key[i] == NO_KEY && !numbered.keys[i].empty()) (void)search.give_key(i);
  }
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const int key = numbered.key[i];
    labels[i].key = key == NO_KEY ? std::string() : numbered.names[static_cast<std::size_t>(key)];
  }
}

}  // namespace vt
