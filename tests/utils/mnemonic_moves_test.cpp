// SPDX-License-Identifier: MIT
// The search that moves Alt keys so that labels left without one get one, checked against a
// brute force over every assignment of small windows: a notebook's pages beside each other, a
// notebook on a page and on a page of that, keys held on two pages at once, few letters shared
// by many labels.
#include "utils/mnemonic_moves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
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

/// A window drawn from `random` where keys are held on two pages at once and pages lie inside
/// pages: six to nine labels of one to three of the letters a-e (two or three, mostly), in the
/// window and on the two or three pages of its notebook, each of these pages with a notebook of
/// one or two pages of its own half the time, and now and then a notebook on one of those.
[[nodiscard]] Window draw_nested_window(std::mt19937& random) {
  const auto below = [&](std::uint32_t bound) { return static_cast<int>(random() % bound); };
  Window window;
  window.parent = {-1};
  std::vector<int> depth{0};
  const auto add_notebook = [&](int on, int pages) {
    for (int p = 0; p < pages; ++p) {
      window.parent.push_back(on);
      depth.push_back(depth[static_cast<std::size_t>(on)] + 1);
    }
  };
  add_notebook(0, 2 + below(2));
  const int outer = static_cast<int>(window.parent.size());
  for (int page = 1; page < outer; ++page) {
    if (below(2) == 0) add_notebook(page, 1 + below(2));
  }
  const int inner = static_cast<int>(window.parent.size()) - outer;
  if (inner > 0 && below(4) == 0)
    add_notebook(outer + below(static_cast<std::uint32_t>(inner)), 1 + below(2));
  const int letters = 4 + below(2);
  const int count = 6 + below(4);
  for (int i = 0; i < count; ++i)
    window.group.push_back(below(static_cast<std::uint32_t>(window.parent.size())));
  // The walk's first pass goes from the window inwards.
  std::stable_sort(window.group.begin(), window.group.end(), [&](int a, int b) {
    return depth[static_cast<std::size_t>(a)] < depth[static_cast<std::size_t>(b)];
  });
  for (int i = 0; i < count; ++i) {
    std::vector<std::string> keys;
    for (int n = below(4) == 0 ? 1 : 2 + below(2); n > 0; --n) {
      std::string key(1, static_cast<char>('a' + below(static_cast<std::uint32_t>(letters))));
      if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(std::move(key));
    }
    window.keys.push_back(std::move(keys));
  }
  return window;
}

/// Every list of one to three of `letters`, in every order.
[[nodiscard]] std::vector<std::vector<std::string>> letter_lists(std::string_view letters) {
  std::vector<std::vector<std::string>> lists;
  const auto extend = [&](const auto& self, std::vector<std::string> list) -> void {
    if (!list.empty()) lists.push_back(list);
    if (list.size() == 3) return;
    for (char c : letters) {
      std::string key(1, c);
      if (std::find(list.begin(), list.end(), key) != list.end()) continue;
      std::vector<std::string> longer = list;
      longer.push_back(std::move(key));
      self(self, std::move(longer));
    }
  };
  extend(extend, {});
  return lists;
}

/// Checks the search on `window` against every assignment of its keys: no label loses its key
/// or takes one it may not, no two labels shown together share one, no label is left without a
/// key that could have one while every label with a key keeps one, and a single label without
/// a key gets one with as few labels moved as can be. True when labels had to move for it.
[[nodiscard]] bool check_against_every_assignment(const Window& window) {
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
    EXPECT_TRUE(keyed[i] || picked[i].key.empty()) << "label " << i << " lost its key";
    if (keyed[i]) {
      EXPECT_NE(std::find(window.keys[i].begin(), window.keys[i].end(), labels[i].key), window.keys[i].end());
    }
    for (std::size_t j = 0; j < i; ++j)
      EXPECT_FALSE(keyed[i] && together[i][j] && labels[i].key == labels[j].key)
          << "labels " << j << ", " << i;
  }
  // No label left without a key could have one while every label with a key keeps one.
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (keyed[i]) continue;
    std::vector<bool> more = keyed;
    more[i] = true;
    EXPECT_EQ(fewest_changes(window, together, more, picked), std::nullopt)
        << "label " << i << " could have a key";
  }
  // One label searched: the labels it moved are as few as can be.
  if (keyless_before != 1 || changed == 0) return false;
  EXPECT_EQ(fewest_changes(window, together, keyed, picked), changed);
  return true;
}

TEST(MnemonicMoves, EveryLabelThatCanHaveAKeyGetsOneWithTheFewestMoves) {
  // 20,000 windows of one fixed draw, each checked against every assignment of its keys.
  std::mt19937 random(20250611);
  int with_moves = 0;
  for (int round = 0; round < 20000; ++round) {
    const Window window = draw_window(random);
    const bool moved = check_against_every_assignment(window);
    if (::testing::Test::HasFailure()) return;
    if (moved) ++with_moves;
  }
  EXPECT_GT(with_moves, 500) << "the draw should make many windows whose labels must move";
}

TEST(MnemonicMoves, KeysHeldOnTwoPagesAndOnNestedPagesMoveAsFarAsTheLettersAllow) {
  // A key that labels on two pages both hold sends both on, and a page inside a page shows with
  // the labels round it: every other key of each holder must be tried, with every way the
  // labels after it can move, not only the first key that works for it.
  //
  // The buttons be and ac; page 1 bca and a page inside it holding ea; page 2 cb and a; in the
  // Tab order, the window's labels first, then the pages', then the page inside page 1. First
  // picks: be b, ac a, bca c, cb c, ea e; a none. A takes a from ac, which takes c from both bca
  // and cb. The first key that works for bca is a, which ac has left, but cb can then move
  // nowhere (b only once be moves to e, and ea to a, which bca would hold): bca must take b,
  // be e, ea a, and cb b.
  const Window shape{{-1, 0, 0, 1},
                     {0, 0, 1, 2, 2, 3},
                     {{"b", "e"}, {"a", "c"}, {"b", "c", "a"}, {"c", "b"}, {"a"}, {"e", "a"}}};
  {
    SCOPED_TRACE("the shape itself");
    (void)check_against_every_assignment(shape);
  }
  // The shape with one or two labels given other letters, every list of one to three of its
  // four in every order.
  const std::vector<std::vector<std::string>> lists = letter_lists("abce");
  for (std::size_t i = 0; i < shape.keys.size(); ++i) {
    for (std::size_t j = i; j < shape.keys.size(); ++j) {
      for (const auto& first : lists) {
        for (const auto& second : lists) {
          if (i == j && first != second) continue;
          Window window = shape;
          window.keys[i] = first;
          window.keys[j] = second;
          (void)check_against_every_assignment(window);
          if (::testing::Test::HasFailure()) return;
        }
      }
    }
  }
  // Windows drawn with two or three pages, pages inside them, and more labels.
  std::mt19937 random(20260101);
  int with_moves = 0;
  for (int round = 0; round < 20000; ++round) {
    const bool moved = check_against_every_assignment(draw_nested_window(random));
    if (::testing::Test::HasFailure()) return;
    if (moved) ++with_moves;
  }
  EXPECT_GT(with_moves, 500) << "the draw should make many windows whose labels must move";
}

/// A window of `count` labels of every letter a-z, over a notebook of two pages (groups 1 and 2)
/// with no labels yet.
[[nodiscard]] Window window_of_every_letter(int count) {
  Window window;
  window.parent = {-1, 0, 0};
  std::vector<std::string> alphabet;
  for (char c = 'a'; c <= 'z'; ++c) alphabet.emplace_back(1, c);
  for (int i = 0; i < count; ++i) {
    window.group.push_back(0);
    window.keys.push_back(alphabet);
  }
  return window;
}

TEST(MnemonicMoves, ManyLabelsOnFewLettersEndWithDistinctKeys) {
  // Thirty labels on the same 26 letters, and two of one letter on each of two pages: every
  // order of moves among them is too many to try, and none could serve the labels left without
  // a key, which the search tells before it tries any.
  Window window = window_of_every_letter(30);
  const std::vector<std::string> alphabet = window.keys.front();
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

TEST(MnemonicMoves, ASearchThatRunsToItsBoundsLeavesEveryKeyAsItWas) {
  // Twenty-five labels of the window on every letter, holding a to y; on one page a label of a
  // or b, on the other one of c or d. Z serves the first page's label (the holder of a or b
  // moves to it), but the second's would need the window to leave two letters free: no quick
  // look tells that, and every order of moves among the window's labels is tried until the
  // search's bounds end it, each undone.
  Window window = window_of_every_letter(25);
  const std::vector<std::string> alphabet = window.keys.front();
  window.group.insert(window.group.end(), {1, 2});
  window.keys.push_back({"a", "b"});
  window.keys.push_back({"c", "d"});
  const ShownTogether together = together_in(window);
  const std::vector<MovableLabel> picked = first_picks(window, together);
  ASSERT_EQ(picked[25].key, "");
  ASSERT_EQ(picked[26].key, "");
  std::vector<MovableLabel> labels = picked;
  move_keys_to_keyless_labels(labels, together);
  EXPECT_EQ(labels[25].key, "a");
  EXPECT_EQ(labels[26].key, "");
  std::vector<std::string> window_keys;
  std::size_t moved = 0;
  for (std::size_t i = 0; i < 25; ++i) {
    window_keys.push_back(labels[i].key);
    if (labels[i].key != picked[i].key) ++moved;
  }
  std::sort(window_keys.begin(), window_keys.end());
  EXPECT_EQ(window_keys, std::vector<std::string>(alphabet.begin() + 1, alphabet.end()));
  EXPECT_EQ(moved, 1u) << "only the holder of a moved, to z";
}

}  // namespace
}  // namespace vt
