// SPDX-License-Identifier: MIT
#include "utils/gui/mnemonic.h"

#include <wx/accel.h>
#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "base/strings.h"
#include "core/translations.h"
#include "platform/gui/accessible_name.h"
#include "utils/gui/wx_text.h"
#include "utils/mnemonic_moves.h"
#include "utils/unicode_text.h"

namespace vt {

namespace {

using unicode::is_letter_or_digit;
using unicode::is_white_space;

/// Label text (trimmed, lower-cased) -> lower-case form of the key it received last.
std::unordered_map<std::string, std::string>& label_mnemonic_cache() {
  static std::unordered_map<std::string, std::string> cache;
  return cache;
}

struct SplitLabel {
  std::u32string base;
  std::u32string accelerator;  // empty, or the first tab and everything after it
};

SplitLabel split_accelerator(const std::u32string& text) {
  const std::size_t tab = text.find(U'\t');
  if (tab == std::u32string::npos) return {text, {}};
  return {text.substr(0, tab), text.substr(tab)};
}

std::u32string strip_markers(std::u32string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == U'&') {
      if (i + 1 < text.size() && text[i + 1] == U'&') out.push_back(U'&');
      i += (i + 1 < text.size() && text[i + 1] == U'&') ? 2 : 1;
      continue;
    }
    out.push_back(text[i]);
    ++i;
  }
  return out;
}

/// Position of the first marker ("&" before anything but "&", never the last character).
std::optional<std::size_t> find_marker(std::u32string_view text) {
  std::size_t i = 0;
  while (text.size() >= 2 && i < text.size() - 1) {
    if (text[i] == U'&') {
      if (text[i + 1] != U'&') return i;
      i += 2;
    } else {
      ++i;
    }
  }
  return std::nullopt;
}

/// The key that types the letter or digit `c`, in lower case: ASCII letters by ASCII rules,
/// so that "I" and "i" stay one key under a Turkish C locale too; others by Unicode's.
std::string key_of(char32_t c) {
  return c < 0x80 ? std::string(1, ascii_to_lower(static_cast<char>(c))) : unicode::lower_utf8(c);
}

/// Lower-case form of the marked character when it is a letter or digit, otherwise empty.
std::string existing_mnemonic_key(std::u32string_view text) {
  const auto marker = find_marker(text);
  if (!marker) return {};
  const char32_t c = text[*marker + 1];
  return is_letter_or_digit(c) ? key_of(c) : std::string();
}

/// The keys of the US layout, row by row: the key left of 1 to =, q to \, a to ', z to /.
constexpr std::u32string_view US_KEYS = U"`1234567890-=qwertyuiop[]\\asdfghjkl;'zxcvbnm,./";

/// The usual keyboard of a language: what it types without Shift on each key of `US_KEYS`, as
/// the letter or digit, or a space where it types neither (a sign, a dead key). Alt and such a
/// key is one chord.
constexpr std::u32string_view US_KEYBOARD = U" 1234567890  qwertyuiop   asdfghjkl  zxcvbnm   ";
constexpr std::u32string_view SPANISH_KEYBOARD = U" 1234567890  qwertyuiop  \u00e7asdfghjkl\u00f1 zxcvbnm   ";
// AZERTY: the digits take Shift; é, è, ç and à stand on the digit row.
constexpr std::u32string_view FRENCH_KEYBOARD =
    U"  \u00e9    \u00e8 \u00e7\u00e0  azertyuiop   qsdfghjklm\u00f9wxcvbn    ";
// Turkish Q: ı where US has i, and i right of ş.
constexpr std::u32string_view TURKISH_KEYBOARD =
    U" 1234567890  qwertyu\u0131op\u011f\u00fc asdfghjkl\u015fizxcvbnm\u00f6\u00e7 ";
// Arabic (101); the lam-alef key types a ligature no label holds.
constexpr std::u32string_view ARABIC_KEYBOARD =
    U"\u0630"
    U"1234567890  "
    U"\u0636\u0635\u062b\u0642\u0641\u063a\u0639\u0647\u062e\u062d\u062c\u062f "
    U"\u0634\u0633\u064a\u0628\u0644\u0627\u062a\u0646\u0645\u0643\u0637"
    U"\u0626\u0621\u0624\u0631 \u0649\u0629\u0648\u0632\u0638";
static_assert(US_KEYBOARD.size() == US_KEYS.size() && SPANISH_KEYBOARD.size() == US_KEYS.size() &&
              FRENCH_KEYBOARD.size() == US_KEYS.size() && TURKISH_KEYBOARD.size() == US_KEYS.size() &&
              ARABIC_KEYBOARD.size() == US_KEYS.size());

std::u32string_view usual_keyboard(std::string_view language) {
  if (language == "es") return SPANISH_KEYBOARD;
  if (language == "fr") return FRENCH_KEYBOARD;
  if (language == "tr") return TURKISH_KEYBOARD;
  if (language == "ar") return ARABIC_KEYBOARD;
  return US_KEYBOARD;
}

bool types_latin_letters(std::u32string_view keyboard) {
  return keyboard.find(U'a') != std::u32string_view::npos;
}

/// How readily Alt and `c` are typed in one chord on the usual keyboard of the current
/// language: 0 for the keys a Latin keyboard types a-z and the digits with, 1 for the letters of
/// its own (ñ, ş); on a keyboard without Latin letters (Arabic), 0 for its letters and digits
/// and 1 for a-z, which a Latin layout beside it types; -1 when it takes more than one chord (a
/// French digit takes Shift, Spanish í a dead key, and no key types İ's lower case).
int chord_rank(char32_t c) {
  const std::u32string_view keyboard = usual_keyboard(get_language());
  const bool latin = types_latin_letters(keyboard);
  if (c < 0x80) {
    const char32_t lower = static_cast<char32_t>(ascii_to_lower(static_cast<char>(c)));
    const bool letter = lower >= U'a' && lower <= U'z';
    if (!letter && !(lower >= U'0' && lower <= U'9')) return -1;
    if (keyboard.find(lower) != std::u32string_view::npos) return 0;
    return letter && !latin ? 1 : -1;
  }
  // İ lower-cases to i and a combining dot, or to i under a Turkish C locale: neither is a key
  // of its own, and the toolkit keys İ itself, which takes Shift.
  const std::u32string lower = unicode::to_u32(key_of(c));
  if (lower.size() != 1 || lower.front() < 0x80) return -1;
  if (keyboard.find(lower.front()) == std::u32string_view::npos) return -1;
  return latin ? 1 : 0;
}

/// The letter (lower case) the usual keyboard of the current language types without Shift on
/// the key of the Alt shortcut `key` (a Latin letter or digit), where it does not type `key` there
/// without Shift: a shortcut is matched by the key pressed then (utils/gui/shortcut_keys.h), so
/// Alt and that letter runs the shortcut (Arabic ب on the key of F, AZERTY é on the key of 2).
std::optional<std::string> letter_on_shortcut_key(char key) {
  const std::u32string_view keyboard = usual_keyboard(get_language());
  const auto latin = static_cast<char32_t>(ascii_to_lower(key));
  const std::size_t at = US_KEYS.find(latin);
  if (at == std::u32string_view::npos || keyboard.find(latin) != std::u32string_view::npos ||
      keyboard[at] == U' ')
    return std::nullopt;
  return key_of(keyboard[at]);
}

/// Takes the Alt shortcut `key` (a Latin letter or digit), with the letter its key types.
void add_shortcut_key(char key, UsedKeys& keys) {
  keys.insert(std::string(1, ascii_to_lower(key)));
  if (auto letter = letter_on_shortcut_key(key)) keys.insert(std::move(*letter));
}

/// The first character of `text` a keyboard of the language types in one chord whose key is
/// `key`'s: for the key i an i the text shows, never İ (whose toolkit key takes Shift).
std::optional<std::size_t> find_key(std::u32string_view text, char32_t key) {
  const std::string wanted = key_of(key);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (is_letter_or_digit(text[i]) && chord_rank(text[i]) >= 0 && key_of(text[i]) == wanted) return i;
  }
  return std::nullopt;
}

bool is_free(char32_t c, const UsedKeys& used) {
  return is_letter_or_digit(c) && chord_rank(c) >= 0 && used.count(key_of(c)) == 0;
}

/// The preferred character when it is a free letter or digit that the text shows; otherwise
/// the first free letter or digit of the text. A preference the text lacks is ignored: marking
/// some other letter while recording the preferred one would let a sibling take the marked key.
std::optional<char32_t> pick_available_key(std::u32string_view text, const UsedKeys& used,
                                           std::u32string_view preferred) {
  const std::u32string_view wanted = unicode::trim(preferred);
  if (!wanted.empty() && is_free(wanted.front(), used) && find_key(text, wanted.front())) {
    return wanted.front();
  }
  // The plainest chords first (chord_rank).
  for (int rank = 0; rank <= 1; ++rank) {
    for (char32_t c : text) {
      if (is_free(c, used) && chord_rank(c) == rank) return c;
    }
  }
  return std::nullopt;
}

std::u32string escape_ampersands(std::u32string_view text) {
  std::u32string out;
  out.reserve(text.size() + 2);
  for (char32_t c : text) {
    out.push_back(c);
    if (c == U'&') out.push_back(U'&');
  }
  return out;
}

struct MarkedLabel {
  std::u32string label;
  std::string key;  // lower-case form of the character actually marked; empty when none
};

/// Places the marker before the first character of `base` whose key is `key`'s.
MarkedLabel insert_mnemonic(std::u32string_view base, char32_t key, std::u32string_view accelerator) {
  std::u32string escaped = escape_ampersands(base);
  std::optional<std::size_t> at = find_key(escaped, key);
  if (!at) {
    for (std::size_t i = 0; i < escaped.size(); ++i) {
      if (!is_white_space(escaped[i]) && escaped[i] != U'&') {
        at = i;
        break;
      }
    }
  }
  if (!at) return {escaped.append(accelerator), {}};
  const char32_t marked = escaped[*at];
  escaped.insert(*at, 1, U'&');
  escaped.append(accelerator);
  return {std::move(escaped), is_letter_or_digit(marked) ? key_of(marked) : std::string()};
}

/// The static texts `exclude_from_mnemonics` keeps out, while they live.
std::set<const wxWindow*>& excluded_texts() {
  static std::set<const wxWindow*> texts;
  return texts;
}

bool is_labelled_kind(const wxWindow* window) {
  if (excluded_texts().count(window) != 0) return false;
  return wxDynamicCast(window, wxButton) != nullptr || wxDynamicCast(window, wxCheckBox) != nullptr ||
         wxDynamicCast(window, wxRadioButton) != nullptr || wxDynamicCast(window, wxStaticText) != nullptr ||
         wxDynamicCast(window, wxStaticBox) != nullptr;
}

/// The group whose keys must differ: everything shown together with `window`. That is the page
/// of a notebook it stands on (the pages show one at a time), else the whole of `root`: the
/// toolkit's mnemonics answer across the window, nested panels and static boxes included.
const wxWindow* mnemonic_scope(const wxWindow* window, const wxWindow* root) {
  const wxWindow* scope = window->GetParent();
  while (scope != nullptr && scope != root && !scope->IsTopLevel()) {
    const wxWindow* parent = scope->GetParent();
    if (parent == nullptr || wxDynamicCast(parent, wxBookCtrlBase) != nullptr) break;
    scope = parent;
  }
  return scope != nullptr ? scope : root;
}

/// How many groups enclose `scope` up to `root`.
int scope_depth(const wxWindow* scope, const wxWindow* root) {
  int depth = 0;
  for (const wxWindow* up = scope; up != nullptr && up != root; up = mnemonic_scope(up, root)) ++depth;
  return depth;
}

/// The key a menu-bar title has, or the one it is about to get: the remembered key when the
/// title shows it, else its first letter or digit a keyboard of the language types in one chord.
std::string title_key(const std::string& title) {
  const SplitLabel split = split_accelerator(unicode::to_u32(title));
  if (find_marker(split.base)) return existing_mnemonic_key(split.base);
  const std::u32string clean = strip_markers(split.base);
  const auto& cache = label_mnemonic_cache();
  if (auto hit = cache.find(unicode::to_utf8(unicode::to_lower(unicode::trim(clean)))); hit != cache.end()) {
    if (auto key = pick_available_key(clean, {}, unicode::to_u32(hit->second)); key) return key_of(*key);
  }
  auto first = pick_available_key(clean, {}, {});
  return first ? key_of(*first) : std::string();
}

/// Keys of menu items whose accelerator is Alt plus a letter or digit, submenus included.
void add_menu_alt_keys(const wxMenu* menu, UsedKeys& keys) {
  if (menu == nullptr) return;
  for (const wxMenuItem* item : menu->GetMenuItems()) {
    if (std::unique_ptr<wxAcceleratorEntry> accel(item->GetAccel()); accel != nullptr) {
      const int code = accel->GetKeyCode();
      if (accel->GetFlags() == wxACCEL_ALT && code < 128 && std::isalnum(code) != 0)
        add_shortcut_key(static_cast<char>(code), keys);
    }
    add_menu_alt_keys(item->GetSubMenu(), keys);
  }
}

}  // namespace

std::string mnemonic_key(std::string_view label) {
  const SplitLabel split = split_accelerator(unicode::to_u32(label));
  std::string key = existing_mnemonic_key(split.base);
  if (key.empty()) {
    if (auto first = pick_available_key(unicode::trim(strip_markers(split.base)), {}, {}))
      key = key_of(*first);
  }
  return key;
}

std::string strip_mnemonic_markers(std::string_view label) {
  return unicode::to_utf8(strip_markers(unicode::to_u32(label)));
}

std::string apply_mnemonic(std::string_view label, std::string_view preferred_key, UsedKeys* used_keys) {
  if (label.empty()) return {};
  const SplitLabel split = split_accelerator(unicode::to_u32(label));
  UsedKeys scratch;
  UsedKeys& used = used_keys != nullptr ? *used_keys : scratch;

  if (find_marker(split.base)) {
    if (std::string key = existing_mnemonic_key(split.base); !key.empty()) used.insert(std::move(key));
    return std::string(label);
  }

  const std::u32string clean = strip_markers(split.base);
  const std::string cache_key = unicode::to_utf8(unicode::to_lower(unicode::trim(clean)));
  auto& cache = label_mnemonic_cache();

  std::optional<char32_t> key;
  const std::u32string preferred = unicode::to_u32(preferred_key);
  if (!unicode::trim(preferred).empty()) {
    key = pick_available_key(clean, used, preferred);
  } else if (!cache_key.empty()) {
    if (auto hit = cache.find(cache_key); hit != cache.end()) {
      key = pick_available_key(clean, used, unicode::to_u32(hit->second));
    }
  }
  if (!key) key = pick_available_key(clean, used, {});
  if (!key) return unicode::to_utf8(escape_ampersands(clean) + split.accelerator);

  MarkedLabel marked = insert_mnemonic(clean, *key, split.accelerator);
  if (!marked.key.empty()) {
    used.insert(marked.key);
    if (!cache_key.empty()) cache[cache_key] = marked.key;
  }
  return unicode::to_utf8(marked.label);
}

void apply_mnemonics_to_menu(wxMenu* menu) {
  if (menu == nullptr) return;
  UsedKeys used;
  for (wxMenuItem* item : menu->GetMenuItems()) {
    if (item->IsSeparator()) continue;
    item->SetItemLabel(to_wx(apply_mnemonic(from_wx(item->GetItemLabel()), {}, &used)));
    if (wxMenu* submenu = item->GetSubMenu()) apply_mnemonics_to_menu(submenu);
  }
}

void apply_mnemonics_to_menubar(wxMenuBar* menubar) {
  if (menubar == nullptr) return;
  // The titles answer across the whole window: one set of keys for them all.
  UsedKeys titles;
  for (std::size_t i = 0; i < menubar->GetMenuCount(); ++i) {
    menubar->SetMenuLabel(i, to_wx(apply_mnemonic(from_wx(menubar->GetMenuLabel(i)), {}, &titles)));
    apply_mnemonics_to_menu(menubar->GetMenu(i));
  }
}

namespace {

/// The distinct keys a label could take (lower-case letters and digits of its visible text), in
/// the order they occur.
std::vector<std::string> candidate_keys(const std::string& label) {
  std::vector<std::string> keys;
  const std::u32string text = strip_markers(split_accelerator(unicode::to_u32(label)).base);
  for (int rank = 0; rank <= 1; ++rank) {
    for (char32_t c : text) {
      if (!is_letter_or_digit(c) || chord_rank(c) != rank) continue;
      std::string key = key_of(c);
      if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(std::move(key));
    }
  }
  return keys;
}

/// One label of a walk: its window, its group and the key it holds ("" for none).
struct WalkLabel {
  wxWindow* window = nullptr;
  const wxWindow* scope = nullptr;
  std::string text;  // as it was before the walk, without a marker
  std::string key;
};

/// The groups of one walk and how they nest: two labels must differ when the group of one
/// encloses the other's or is the same (they show together); groups side by side (the pages of
/// a notebook, shown one at a time) may share keys.
class ScopeTree {
 public:
  explicit ScopeTree(const wxWindow* root) : root_(root) {}
  /// The group enclosing `scope`, null for the outermost.
  [[nodiscard]] const wxWindow* parent(const wxWindow* scope) const {
    return scope == nullptr || scope == root_ ? nullptr : mnemonic_scope(scope, root_);
  }
  [[nodiscard]] bool encloses(const wxWindow* outer, const wxWindow* inner) const {
    for (const wxWindow* up = inner; up != nullptr; up = parent(up)) {
      if (up == outer) return true;
      if (up == root_) break;
    }
    return false;
  }
  [[nodiscard]] bool show_together(const wxWindow* a, const wxWindow* b) const {
    return encloses(a, b) || encloses(b, a);
  }
  [[nodiscard]] int depth(const wxWindow* scope) const { return scope_depth(scope, root_); }

 private:
  const wxWindow* root_;
};

/// Gives every label of `labels` (in the order they pick) a key no label it shows with holds
/// and none of `fixed` (per group: the window's own keys, keys bound to named controls, markers
/// labels already carry) that shows with it. Each picks in turn, enclosing groups first (the
/// order is sorted so); a label then left without a free letter takes one from labels that
/// can move to other letters of their own (utils/mnemonic_moves.h), so every label gets a key
/// whenever the letters allow it. A label of the page round a notebook may move too: its keys
/// answer on every page of the notebook, so it moves only to a key free on all of them. Fixed
/// keys never move.
void assign_keys(std::vector<WalkLabel>& labels, const std::map<const wxWindow*, UsedKeys>& fixed,
                 const ScopeTree& tree) {
  // The fixed keys a label of `scope` may not take: those of every group shown with it.
  std::map<const wxWindow*, UsedKeys> blocked;
  const auto blocked_in = [&](const wxWindow* scope) -> const UsedKeys& {
    auto [entry, fresh] = blocked.try_emplace(scope);
    if (fresh) {
      for (const auto& [other, keys] : fixed) {
        if (tree.show_together(scope, other)) entry->second.insert(keys.begin(), keys.end());
      }
    }
    return entry->second;
  };
  for (std::size_t i = 0; i < labels.size(); ++i) {
    WalkLabel& label = labels[i];
    try {
      UsedKeys used = blocked_in(label.scope);
      for (std::size_t j = 0; j < i; ++j) {
        if (!labels[j].key.empty() && tree.show_together(label.scope, labels[j].scope))
          used.insert(labels[j].key);
      }
      const std::string labelled = apply_mnemonic(label.text, {}, &used);
      label.window->SetLabel(to_wx(labelled));
      label.key = existing_mnemonic_key(split_accelerator(unicode::to_u32(labelled)).base);
    } catch (...) {
      // One control that cannot be labelled must not stop the walk.
    }
  }
  std::vector<MovableLabel> movable;
  movable.reserve(labels.size());
  for (const WalkLabel& label : labels) {
    std::vector<std::string> keys = candidate_keys(label.text);
    const UsedKeys& not_movable = blocked_in(label.scope);
    std::erase_if(keys, [&](const std::string& key) { return not_movable.count(key) != 0; });
    movable.push_back({std::move(keys), label.key});
  }
  ShownTogether together(labels.size(), std::vector<bool>(labels.size(), false));
  for (std::size_t i = 0; i < labels.size(); ++i) {
    for (std::size_t j = 0; j < labels.size(); ++j)
      together[i][j] = tree.show_together(labels[i].scope, labels[j].scope);
  }
  move_keys_to_keyless_labels(movable, together);
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (movable[i].key == labels[i].key) continue;
    labels[i].key = movable[i].key;
    try {
      UsedKeys scratch;
      labels[i].window->SetLabel(to_wx(apply_mnemonic(labels[i].text, labels[i].key, &scratch)));
    } catch (...) {
    }
  }
}

/// Labels the labelled windows under `root`, keys distinct among all that shows together. Keys
/// already taken (the window's own, bound ones, markers labels already carry) are reserved
/// before any label picks, each in the groups that show with its own. `tab_order`: within a
/// group the label first in the Tab order picks first and static box titles pick last;
/// otherwise the walk's own order (the control created last first).
void apply_mnemonics(wxWindow* root, bool tab_order) {
  if (root == nullptr) return;
  UsedKeys taken_everywhere;
  try {
    taken_everywhere = window_wide_keys(dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(root)));
  } catch (...) {
  }
  const ScopeTree tree(root);
  std::map<const wxWindow*, UsedKeys> fixed{{root, taken_everywhere}};
  std::vector<wxWindow*> order;
  std::vector<wxWindow*> titles;
  if (tab_order) {
    // Pre-order, children in creation order: the Tab order.
    std::vector<wxWindow*> stack{root};
    while (!stack.empty()) {
      wxWindow* window = stack.back();
      stack.pop_back();
      if (is_labelled_kind(window))
        (wxDynamicCast(window, wxStaticBox) != nullptr ? titles : order).push_back(window);
      const wxWindowList& children = window->GetChildren();
      for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
    }
    order.insert(order.end(), titles.begin(), titles.end());
  } else {
    // Pushed in creation order, so among siblings the control created last picks first.
    std::vector<wxWindow*> stack{root};
    while (!stack.empty()) {
      wxWindow* window = stack.back();
      stack.pop_back();
      if (is_labelled_kind(window)) order.push_back(window);
      for (wxWindow* child : window->GetChildren()) stack.push_back(child);
    }
  }
  // A group inside another (a notebook's page on a form) picks after the groups round it,
  // whose labels show with it: the enclosing groups' labels pick first.
  std::stable_sort(order.begin(), order.end(), [&](const wxWindow* a, const wxWindow* b) {
    return tree.depth(mnemonic_scope(a, root)) < tree.depth(mnemonic_scope(b, root));
  });
  // Keys bound to named controls, and those labels already carry, are taken in their group
  // before any label picks one.
  std::vector<wxWindow*> stack{root};
  while (!stack.empty()) {
    wxWindow* window = stack.back();
    stack.pop_back();
    if (std::string key = platform::bound_mnemonic(window); !key.empty()) {
      fixed[mnemonic_scope(window, root)].insert(std::move(key));
    }
    for (wxWindow* child : window->GetChildren()) stack.push_back(child);
  }
  std::vector<WalkLabel> labels;
  for (wxWindow* window : order) {
    try {
      const std::string text = from_wx(window->GetLabel());
      const SplitLabel split = split_accelerator(unicode::to_u32(text));
      if (find_marker(split.base)) {
        if (std::string key = existing_mnemonic_key(split.base); !key.empty())
          fixed[mnemonic_scope(window, root)].insert(std::move(key));
        continue;
      }
      if (!text.empty()) labels.push_back({window, mnemonic_scope(window, root), text, {}});
    } catch (...) {
    }
  }
  assign_keys(labels, fixed, tree);
}

}  // namespace

void apply_mnemonics_to_window(wxWindow* root) { apply_mnemonics(root, false); }

// A group inside another (the pages of a notebook on the form) avoids the keys of the groups
// round it, which pick first; groups side by side, shown one at a time, may share keys.
void apply_mnemonics_in_tab_order(wxWindow* root) { apply_mnemonics(root, true); }

void exclude_from_mnemonics(wxWindow* text) {
  if (text == nullptr) return;
  excluded_texts().insert(text);
  text->Bind(wxEVT_DESTROY, [text](wxWindowDestroyEvent& event) {
    if (event.GetEventObject() == text) excluded_texts().erase(text);
    event.Skip();
  });
}

void relabel_with_mnemonic(wxWindow* control, std::string_view label, std::string_view preferred_key) {
  if (control == nullptr) return;
  UsedKeys used;
  try {
    used = window_wide_keys(dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(control)));
  } catch (...) {
  }
  const wxWindow* scope = mnemonic_scope(control, wxGetTopLevelParent(control));
  std::vector<const wxWindow*> stack{scope};
  while (!stack.empty()) {
    const wxWindow* window = stack.back();
    stack.pop_back();
    if (window != control && window != scope && mnemonic_scope(window, scope) == scope) {
      if (std::string key = platform::bound_mnemonic(window); !key.empty()) used.insert(std::move(key));
      if (is_labelled_kind(window)) {
        const SplitLabel split = split_accelerator(unicode::to_u32(from_wx(window->GetLabel())));
        if (std::string key = existing_mnemonic_key(split.base); !key.empty()) used.insert(std::move(key));
      }
    }
    for (const wxWindow* child : window->GetChildren()) stack.push_back(child);
  }
  control->SetLabel(to_wx(apply_mnemonic(label, preferred_key, &used)));
}

UsedKeys window_wide_keys(wxTopLevelWindow* window) {
  UsedKeys keys;
  if (window == nullptr) return keys;
  if (auto* frame = dynamic_cast<wxFrame*>(window); frame != nullptr && frame->GetMenuBar() != nullptr) {
    wxMenuBar* bar = frame->GetMenuBar();
    for (std::size_t i = 0; i < bar->GetMenuCount(); ++i) {
      if (std::string key = title_key(from_wx(bar->GetMenuLabel(i))); !key.empty())
        keys.insert(std::move(key));
      add_menu_alt_keys(bar->GetMenu(i), keys);
    }
  }
  // The generic accelerator table can only be asked about one key at a time.
  if (const wxAcceleratorTable* table = window->GetAcceleratorTable(); table != nullptr && table->IsOk()) {
    for (char c : std::string_view("abcdefghijklmnopqrstuvwxyz0123456789")) {
      for (int code : {static_cast<int>(c), static_cast<int>(ascii_to_upper(c))}) {
        wxKeyEvent probe(wxEVT_KEY_DOWN);
        probe.m_keyCode = code;
        probe.SetAltDown(true);
        if (table->GetEntry(probe) != nullptr) add_shortcut_key(c, keys);
      }
    }
  }
  return keys;
}

std::string mnemonic_accessible_name(std::string_view label) {
  if (label.empty()) return {};
  const SplitLabel split = split_accelerator(unicode::to_u32(label));
  const std::u32string clean_name(unicode::trim(strip_markers(split.base)));
  std::string key = mnemonic_key(label);
  std::vector<std::string> parts;
  if (!clean_name.empty()) parts.push_back(unicode::to_utf8(clean_name));
  if (!key.empty()) parts.push_back("Alt+" + key);
  std::string name;
  for (const std::string& part : parts) {
    if (!name.empty()) name += ' ';
    name += part;
  }
  return name;
}

void reset_mnemonic_cache_for_testing() { label_mnemonic_cache().clear(); }

}  // namespace vt
