// SPDX-License-Identifier: MIT
// The search that moves Alt keys so that labels left without one get one, checked against a
// brute force over every assignment of small windows: a notebook's pages beside each other, a
// notebook on a page, few letters shared by many labels.
#include "utils/mnemonic_moves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace vt {
namespace {

/// A small window: its groups (0 the window itself, each other one inside the group
/// `parent[g]`: pages of a notebook side by side, or a notebook on a page) and its labels.
struct Window {
  std::vector<int> parent;
  std::vector<int> group;                      // of each label
  std::vector<std::vector<std::string>> keys;  // of each label, in the order it prefers them
};

[[nodiscard]] bool encloses(const Window& window, int outer, int inner) {
  for (int g = inner; g >= 0; g = window.parent[static_cast<std::size_t>(g)]) {
    if (g == outer) return true;
  }
  return false;
}

[[nodiscard]] ShownTogether together_in(const Window& window) {
  const std::size_t count = window.group.size();
  ShownTogether together(count, std::vector<bool>(count, false));
  for (std::size_t i = 0; i < count; ++i) {
    for (std::size_t j = 0; j < count; ++j)
      together[i][j] = encloses(window, window.group[i], window.group[j]) ||
                       encloses(window, window.group[j], window.group[i]);
  }
  return together;
}

/// Each label in turn takes its first key no earlier label it shows with holds: the walk's
/// own first pass.
[[nodiscard]] std::vector<MovableLabel> first_picks(const Window& window, const ShownTogether& together) {
  std::vector<MovableLabel> labels;
  for (std::size_t i = 0; i < window.keys.size(); ++i) {
    MovableLabel label{window.keys[i], {}};
    for (const std::string& key : label.keys) {
      bool taken = false;
      for (std::size_t j = 0; j < i && !taken; ++j) taken = together[i][j] && labels[j].key == key;
      if (!taken) {
        label.key = key;
        break;
      }
    }
    labels.push_back(std::move(label));
  }
  return labels;
}

/// The fewest labels whose key differs from `from` in an assignment where every label of
/// `keyed` holds one of its keys, no two labels shown together share one, and the others hold
/// none; nullopt when there is no such assignment. Every assignment is tried.
[[nodiscard]] std::optional<std::size_t> fewest_changes(const Window& window, const ShownTogether& together,
                                                        const std::vector<bool>& keyed,
                                                        const std::vector<MovableLabel>& from) {
  std::vector<std::string> chosen(keyed.size());
  std::optional<std::size_t> best;
  const auto visit = [&](const auto& self, std::size_t i, std::size_t changes) -> void {
    if (i == keyed.size()) {
      if (!best || changes < *best) best = changes;
      return;
    }
    if (!keyed[i]) return self(self, i + 1, changes + (from[i].key.empty() ? 0 : 1));
    for (const std::string& key : window.keys[i]) {
      bool clash = false;
      for (std::size_t j = 0; j < i && !clash; ++j) clash = together[i][j] && chosen[j] == key;
      if (clash) continue;
      chosen[i] = key;
      self(self, i + 1, changes + (key == from[i].key ? 0 : 1));
    }
    chosen[i].clear();
  };
  visit(visit, 0, 0);
  return best;
}

/// The window as a readable trace: each label's group and keys, and the key it holds.
[[nodiscard]] std::string describe(const Window& window, const std::vector<MovableLabel>& labels) {
  std::ostringstream out;
  for (std::size_t g = 1; g < window.parent.size(); ++g)
    out << "group " << g << " in " << window.parent[g] << "; ";
  for (std::size_t i = 0; i < labels.size(); ++i) {
    out << "label " << i << " in " << window.group[i] << " [";
    for (const std::string& key : labels[i].keys) out << key;
    out << "] holds '" << labels[i].key << "'; ";
  }
  return out.str();
}

/// A small window drawn from `random`: up to seven labels of one to three of the letters a-d,
/// in the window, on up to three pages of a notebook, or on two pages of a notebook on the
/// first page.
[[nodiscard]] Window draw_window(std::mt19937& random) {
  const auto below = [&](std::uint32_t bound) { return static_cast<int>(random() % bound); };
  Window window;
  window.parent = {-1};
  const int pages = below(4);
  for (int p = 0; p < pages; ++p) window.parent.push_back(0);
  if (pages > 0 && below(3) == 0) window.parent.insert(window.parent.end(), {1, 1});
  const int letters = 2 + below(3);
  const int count = 1 + below(7);
  for (int i = 0; i < count; ++i)
    window.group.push_back(below(static_cast<std::uint32_t>(window.parent.size())));
  // The walk's first pass goes from the window inwards.
  std::stable_sort(window.group.begin(), window.group.end(), [&](int a, int b) {
    const auto depth = [&](int g) {
      return g == 0 ? 0 : (window.parent[static_cast<std::size_t>(g)] == 0 ? 1 : 2);
    };
    return depth(a) < depth(b);
  });
  for (int i = 0; i < count; ++i) {
    std::vector<std::string> keys;
    for (int n = 1 + below(3); n > 0; --n) {
      std::string key(1, static_cast<char>('a' + below(static_cast<std::uint32_t>(letters))));
      if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(std::move(key));
    }
    window.keys.push_back(std::move(keys));
  }
  return window;
}

TEST(MnemonicMoves, EveryLabelThatCanHaveAKeyGetsOneWithTheFewestMoves) {
  // 20,000 windows of one fixed draw, each checked against every assignment of its keys.
  std::mt19937 random(20250611);
  int with_moves = 0;
  for (int round = 0; round < 20000; ++round) {
    const Window window = draw_window(random);
    const ShownTogether together = together_in(window);
    const std::vector<MovableLabel> picked = first_picks(window, together);
    std::vector<MovableLabel> labels = picked;
    move_keys_to_keyless_labels(labels, together);
    SCOPED_TRACE(describe(window, picked) + "gave: " + describe(window, labels));

    std::vector<bool> keyed(labels.size());
    std::size_t changed = 0;
    std::size_t keyless_before = 0;
    for (std::size_t i = 0; i < labels.size(); ++i) {
      keyed[i] = !labels[i].key.empty();
      if (picked[i].key.empty()) ++keyless_before;
      if (labels[i].key != picked[i].key) ++changed;
      ASSERT_TRUE(keyed[i] || picked[i].key.empty()) << "label " << i << " lost its key";
      if (keyed[i]) {
        ASSERT_NE(std::find(window.keys[i].begin(), window.keys[i].end(), labels[i].key),
                  window.keys[i].end());
      }
      for (std::size_t j = 0; j < i; ++j)
        ASSERT_FALSE(keyed[i] && together[i][j] && labels[i].key == labels[j].key)
            << "labels " << j << ", " << i;
    }
    // No label left without a key could have one while every label with a key keeps one.
    for (std::size_t i = 0; i < labels.size(); ++i) {
      if (keyed[i]) continue;
      std::vector<bool> more = keyed;
      more[i] = true;
      ASSERT_EQ(fewest_changes(window, together, more, picked), std::nullopt)
          << "label " << i << " could have a key";
    }
    // One label searched: the labels it moved are as few as can be.
    if (keyless_before == 1 && changed > 0) {
      ++with_moves;
      ASSERT_EQ(fewest_changes(window, together, keyed, picked), changed);
    }
  }
  EXPECT_GT(with_moves, 500) << "the draw should make many windows whose labels must move";
}

TEST(MnemonicMoves, ManyLabelsOnFewLettersEndWithDistinctKeys) {
  // Thirty labels on the same 26 letters, and two of one letter on each of two pages: every
  // order of moves among them is too many to try, so the search ends on its quicker form.
  Window window;
  window.parent = {-1, 0, 0};
  std::vector<std::string> alphabet;
  for (char c = 'a'; c <= 'z'; ++c) alphabet.emplace_back(1, c);
  for (int i = 0; i < 30; ++i) {
    window.group.push_back(0);
    window.keys.push_back(alphabet);
  }
  for (int page : {1, 1, 2, 2}) {
    window.group.push_back(page);
    window.keys.push_back({"q"});
  }
  const ShownTogether together = together_in(window);
  std::vector<MovableLabel> labels = first_picks(window, together);
  move_keys_to_keyless_labels(labels, together);
  std::vector<std::string> window_keys;
  for (std::size_t i = 0; i < 30; ++i) {
    if (!labels[i].key.empty()) window_keys.push_back(labels[i].key);
  }
  std::sort(window_keys.begin(), window_keys.end());
  EXPECT_EQ(window_keys, alphabet) << "every letter held once in the window, four labels without one";
  for (std::size_t i = 30; i < labels.size(); ++i) EXPECT_EQ(labels[i].key, "") << "q is the window's";
}

}  // namespace
}  // namespace vt
