// SPDX-License-Identifier: MIT
// Moving Alt keys between labels so that a label left without a free letter gets one: the
// search behind the window walk of utils/gui/mnemonic.h, apart from the toolkit. Labels that
// show together need distinct keys; labels that never show together (on two pages of a
// notebook) may share one, so a key one label gives up can serve several.
#pragma once

#include <string>
#include <vector>

namespace vt {

/// One label of the search: the keys it may take, in the order it prefers them (a key it may
/// never take, one fixed in a group shown with it, left out), and the key it holds ("" for none).
struct MovableLabel {
  std::vector<std::string> keys;
  std::string key;
};

/// `together[i][j]`: labels i and j show together, so their keys must differ.
using ShownTogether = std::vector<std::vector<bool>>;

/// Gives each label of `labels` that holds no key one, in their order, where other labels can
/// move to other keys of their own: a label with a key never loses it, and a label left without
/// one could get none without taking one from a label that has no other. Each label's search
/// tries every key of every label it moves, so it finds a way whenever the letters allow one,
/// and moves as few labels as can be (a free key of its own first); a key held by several
/// labels that show with it (on two pages) is taken only when every one of them moves. A label
/// that could not hold a key even if every other label of some group shown with it moved is
/// passed over at once. Windows of very many labels on too few letters make the search for the
/// fewest moves too long: past a bound it takes the first way it finds, and past a second one
/// it leaves the label without a key. `labels` must hold distinct keys where `together` says so.
void move_keys_to_keyless_labels(std::vector<MovableLabel>& labels, const ShownTogether& together);

}  // namespace vt
