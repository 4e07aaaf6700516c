// SPDX-License-Identifier: MIT
#include "support/atspi_audit.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <map>
#include <optional>
#include <thread>

namespace vt::test {

namespace {

/// Roles that take the focus only to pass it on, or whose name the surrounding control gives.
bool carries_no_name_of_its_own(const AccessibleNode& node) {
  static const std::vector<std::string> roles = {"page tab",    "table cell", "panel",     "filler",
                                                 "scroll pane", "viewport",   "list item", "menu item",
                                                 "tree item",   "unknown"};
  return std::find(roles.begin(), roles.end(), node.role) != roles.end();
}

bool is_named(const AccessibleNode& node) {
  return !node.name.empty() || !node.labelled_by.empty() || !node.description.empty();
}

/// The announced Alt key, lower-case, or "".
std::string alt_key_of(const AccessibleNode& node) {
  if (node.key_binding.rfind("<Alt>", 0) != 0 || node.key_binding.size() < 6) return {};
  // A menu's binding goes on with its path and accelerator after a ';'.
  std::string key = node.key_binding.substr(5, node.key_binding.find(';') - 5);
  std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
  return key;
}

bool is_field(const AccessibleNode& node) {
  static const std::vector<std::string> roles = {"text",       "entry",     "password text", "list",  "table",
                                                 "tree table", "combo box", "spin button",   "slider"};
  return std::find(roles.begin(), roles.end(), node.role) != roles.end();
}

/// The key a list, a table or a multi-line text says at the end of its name ("Queue Alt+q",
/// "Cola Alt+ñ"), ASCII letters in lower case; "". Such a view has no binding a screen reader
/// could read, so its name says the key of the label it stands for.
std::string alt_key_in_name(const AccessibleNode& node) {
  static const std::vector<std::string> roles = {"list", "table", "tree table", "tree"};
  const bool view = std::find(roles.begin(), roles.end(), node.role) != roles.end() ||
                    (node.role == "text" && node.has_state("multi line"));
  if (!view) return {};
  const std::size_t at = node.name.rfind(" Alt+");
  if (at == std::string::npos) return {};
  std::string key = node.name.substr(at + 5);
  if (key.find(' ') != std::string::npos) return {};
  std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) {
    return c < 0x80 ? static_cast<char>(std::tolower(c)) : static_cast<char>(c);
  });
  return key;
}

/// A control a label names, or whose own label it shows: a button or a box by its text, a
/// field by the label tied to it. Each such control takes an Alt key.
bool is_labelled_control(const AccessibleNode& node) {
  static const std::vector<std::string> own_label = {"push button", "check box", "radio button",
                                                     "toggle button"};
  if (std::find(own_label.begin(), own_label.end(), node.role) != own_label.end()) return !node.name.empty();
  return is_field(node) && !node.labelled_by.empty();
}

}  // namespace

namespace {

/// The keys besides a-z (and the digits) that a language's usual keyboard types with one key:
/// Spanish ñ and ç; French AZERTY é, è, ç, à, ù, whose digits need Shift; the Turkish Q
/// layout's ç, ğ, ı, ö, ş, ü; the Arabic (101) layout's letters without Shift. Each by the name
/// the toolkit gives it in a key binding and as the character a name says after "Alt+".
struct LayoutKey {
  std::string_view keysym;
  std::string_view text;
};
struct OneChord {
  std::string_view language;
  bool digits;
  std::vector<LayoutKey> letters;
};

const OneChord& one_chord_of(std::string_view language) {
  static const std::vector<OneChord> layouts = {
      {"en", true, {}},
      {"es", true, {{"ntilde", "ñ"}, {"ccedilla", "ç"}}},
      {"fr", false, {{"eacute", "é"}, {"egrave", "è"}, {"ccedilla", "ç"}, {"agrave", "à"}, {"ugrave", "ù"}}},
      {"tr",
       true,
       {{"ccedilla", "ç"},
        {"gbreve", "ğ"},
        {"idotless", "ı"},
        {"odiaeresis", "ö"},
        {"scedilla", "ş"},
        {"udiaeresis", "ü"}}},
      {"ar", true, {{"arabic_dad", "ض"},        {"arabic_sad", "ص"},         {"arabic_theh", "ث"},
                    {"arabic_qaf", "ق"},        {"arabic_feh", "ف"},         {"arabic_ghain", "غ"},
                    {"arabic_ain", "ع"},        {"arabic_heh", "ه"},         {"arabic_ha", "ه"},
                    {"arabic_khah", "خ"},       {"arabic_hah", "ح"},         {"arabic_jeem", "ج"},
                    {"arabic_dal", "د"},        {"arabic_sheen", "ش"},       {"arabic_seen", "س"},
                    {"arabic_yeh", "ي"},        {"arabic_beh", "ب"},         {"arabic_lam", "ل"},
                    {"arabic_alef", "ا"},       {"arabic_teh", "ت"},         {"arabic_noon", "ن"},
                    {"arabic_meem", "م"},       {"arabic_kaf", "ك"},         {"arabic_tah", "ط"},
                    {"arabic_hamzaonyeh", "ئ"}, {"arabic_hamza", "ء"},       {"arabic_hamzaonwaw", "ؤ"},
                    {"arabic_ra", "ر"},         {"arabic_alefmaksura", "ى"}, {"arabic_tehmarbuta", "ة"},
                    {"arabic_waw", "و"},        {"arabic_zain", "ز"},        {"arabic_zah", "ظ"},
                    {"arabic_thal", "ذ"}}},
  };
  for (const OneChord& layout : layouts) {
    if (layout.language == language) return layout;
  }
  return layouts.front();
}

/// An announced key as the character it types: a key binding names a letter beyond a-z by its
/// keysym ("arabic_beh"), a reserved key is given as the character ("ب").
std::string as_character(const std::string& key) {
  for (std::string_view language : {"es", "fr", "tr", "ar"}) {
    for (const LayoutKey& letter : one_chord_of(language).letters) {
      if (letter.keysym == key) return std::string(letter.text);
    }
  }
  return key;
}

/// The key name xdotool presses an announced key by: a letter beyond a-z by the keysym the
/// toolkit made the key from ("Arabic_alef" for ا, "ntilde" for ñ), as the language's keyboard
/// sends it; given as a character, the key would go as a Unicode keysym no mnemonic matches.
std::string as_key_name(const std::string& key) {
  std::string name = key;
  for (std::string_view language : {"es", "fr", "tr", "ar"}) {
    const std::vector<LayoutKey>& letters = one_chord_of(language).letters;
    const auto found =
        std::find_if(letters.begin(), letters.end(), [&](const LayoutKey& l) { return l.text == key; });
    if (found != letters.end()) {
      name = std::string(found->keysym);
      break;
    }
  }
  // The keysyms of Arabic letters begin with a capital, which a binding's key lost.
  if (name.rfind("arabic_", 0) == 0) name[0] = 'A';
  return name;
}

/// The characters of a UTF-8 text, one string each.
std::vector<std::string> characters_of(std::string_view text) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = 1;
    while (i + length < text.size() && (static_cast<unsigned char>(text[i + length]) & 0xC0) == 0x80)
      ++length;
    out.emplace_back(text.substr(i, length));
    i += length;
  }
  return out;
}

}  // namespace

std::vector<std::string> accessibility_faults(const std::vector<AccessibleNode>& nodes,
                                              std::string_view reserved_alt_keys) {
  std::vector<std::string> faults;
  // Key -> what answers it. A menu title answers across the whole window like any label: two
  // titles sharing a key would make the key step from one to the other on each press, and a
  // control sharing a title's key would never get it.
  std::map<std::string, std::string> answered;
  for (const std::string& key : characters_of(reserved_alt_keys)) answered[key] = "the window's own keys";
  const auto clash = [&faults](const std::string& key, const std::string& first, const AccessibleNode& node) {
    faults.push_back("Alt+" + key + " answers both " + first + " and " + node.role + " \"" + node.name +
                     "\"");
  };
  for (const AccessibleNode& node : nodes) {
    if (!node.has_state("showing")) continue;
    if (node.has_state("focusable") && !carries_no_name_of_its_own(node) && !is_named(node))
      faults.push_back("an unnamed focusable control: " + describe(node));
    // The key a control announces as its binding, or a list or a table in its name: both
    // answer the same way, and one would take the other's.
    std::string key = as_character(alt_key_of(node));
    if (key.empty()) key = alt_key_in_name(node);
    if (!key.empty()) {
      const std::string what = node.role + " \"" + node.name + "\"";
      const auto [it, inserted] = answered.emplace(key, what);
      if (!inserted) clash(key, it->second, node);
    } else if (is_labelled_control(node)) {
      faults.push_back("no Alt key: " + describe(node));
    }
    // A group of controls is spoken by its name as the focus enters it.
    if (node.role == "grouping" && node.child_count > 0 && node.name.empty())
      faults.push_back("an unnamed group: " + describe(node));
  }
  return faults;
}

std::vector<std::string> keys_beyond_one_chord(const std::vector<AccessibleNode>& nodes,
                                               std::string_view language) {
  const OneChord& layout = one_chord_of(language);
  std::vector<std::string> faults;
  for (const AccessibleNode& node : nodes) {
    if (!node.has_state("showing")) continue;
    std::string key = alt_key_of(node);
    if (key.empty()) key = alt_key_in_name(node);
    if (key.empty()) continue;
    const bool plain = key.size() == 1 && ((key[0] >= 'a' && key[0] <= 'z') ||
                                           (layout.digits && key[0] >= '0' && key[0] <= '9'));
    const bool own = std::any_of(layout.letters.begin(), layout.letters.end(), [&](const LayoutKey& letter) {
      return letter.keysym == key || letter.text == key;
    });
    if (!plain && !own)
      faults.push_back("Alt+" + key + " is not one chord in " + std::string(language) + ": " + node.role +
                       " \"" + node.name + "\"");
  }
  return faults;
}

std::set<std::string> ascii_words(std::string_view text) {
  std::set<std::string> words;
  std::string word;
  for (const char c : std::string(text) + " ") {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else if (!word.empty()) {
      words.insert(word);
      word.clear();
    }
  }
  return words;
}

std::vector<std::string> names_with_words(const std::vector<AccessibleNode>& nodes,
                                          const std::set<std::string>& words) {
  static const std::vector<std::string> data_roles = {"table cell", "list item", "tree item", "frame",
                                                      "text"};
  std::vector<std::string> faults;
  for (const AccessibleNode& node : nodes) {
    if (!node.has_state("showing") ||
        std::find(data_roles.begin(), data_roles.end(), node.role) != data_roles.end())
      continue;
    for (const std::string* said : {&node.name, &node.description}) {
      for (const std::string& word : ascii_words(*said)) {
        if (words.count(word) != 0)
          faults.push_back("\"" + word + "\" in " + node.role + " \"" + *said + "\"");
      }
    }
  }
  return faults;
}

namespace {

/// What one announced Alt key must do: move the focus onto `target` or inside it.
struct KeyToPress {
  std::string key;
  AccessibleNode target;
  std::string what;  // "combo box \"Channel:\"", or the label's own description
};

/// The control `label` names: the one labelled by it, else the first named in its label-for.
const AccessibleNode* target_of(const std::vector<AccessibleNode>& nodes, const AccessibleNode& label) {
  for (const AccessibleNode& node : nodes) {
    if (&node != &label && node.has_state("showing") &&
        std::find(node.labelled_by.begin(), node.labelled_by.end(), label.name) != node.labelled_by.end())
      return &node;
  }
  for (const std::string& name : label.label_for) {
    for (const AccessibleNode& node : nodes) {
      if (&node != &label && node.name == name && node.has_state("showing")) return &node;
    }
  }
  return nullptr;
}

bool acts_when_named(const AccessibleNode& node) {
  static const std::vector<std::string> roles = {"push button",   "check box", "radio button",
                                                 "toggle button", "menu item", "link"};
  return std::find(roles.begin(), roles.end(), node.role) != roles.end();
}

/// Whether `now` is `field` or lies inside it (a row of a list). The frame round a list holds
/// it, and is neither.
bool on_or_in(const AccessibleNode& now, const AccessibleNode& field) {
  return now.path == field.path || now.path.rfind(field.path + "/", 0) == 0;
}

/// Tabs the focus off `field` onto another control of the window, as a user comes to a key
/// from elsewhere (a button after Tab); at most a few Tabs, for a window whose only control
/// `field` is.
void focus_elsewhere(AtspiSession& session, const std::string& window, const AccessibleNode& field) {
  for (int tab = 0; tab < 4 && session.ok(); ++tab) {
    const std::optional<AccessibleNode> now = session.focused();
    if (now && !on_or_in(*now, field)) return;
    const std::string was = now ? now->path : std::string();
    if (!session.press(window, {"Tab"})) return;
    (void)session.wait_for_focus([&](const AccessibleNode& n) { return n.path != was; },
                                 std::chrono::seconds(3));
  }
}

}  // namespace

std::vector<std::string> alt_keys_that_do_not_move_the_focus(AtspiSession& session,
                                                             const std::string& window) {
  const std::vector<AccessibleNode> nodes = session.tree(window);
  std::vector<KeyToPress> keys;
  std::vector<std::string> faults;
  const auto taken = [&](const std::string& key) {
    return std::any_of(keys.begin(), keys.end(), [&](const KeyToPress& k) { return k.key == key; });
  };
  for (const AccessibleNode& node : nodes) {
    if (!node.has_state("showing")) continue;
    // The key a field announces as its binding, or a list or table in its name ("Queue list
    // Alt+q": a list has no binding a screen reader could read).
    std::string key = is_field(node) ? alt_key_of(node) : std::string();
    if (key.empty()) key = alt_key_in_name(node);
    if (!key.empty() && !taken(key)) keys.push_back({key, node, node.role + " \"" + node.name + "\""});
  }
  // A label (a page's title among them) with a key of its own promises the same of the control
  // it names; one whose key a field or a name already announced adds nothing.
  for (const auto& [path, key] : session.label_alt_keys(window)) {
    const auto label =
        std::find_if(nodes.begin(), nodes.end(), [&](const AccessibleNode& n) { return n.path == path; });
    if (label == nodes.end() || key.empty() || taken(key)) continue;
    const std::string what = "label \"" + label->name + "\"";
    const AccessibleNode* target = target_of(nodes, *label);
    if (target == nullptr) {
      faults.push_back("Alt+" + key + " of " + what + " names no control");
      continue;
    }
    // A button's or a box's key acts rather than moves, and acting changes what the user stored.
    if (acts_when_named(*target)) continue;
    keys.push_back({key, *target, what + " (" + target->role + " \"" + target->name + "\")"});
  }
  // Each key twice, each time from another control: a key the toolkit hands in turn to two
  // targets (a label's own and a list's) lands on the second only every other press.
  for (int round = 0; round < 2; ++round) {
    for (const KeyToPress& pressed : keys) {
      const AccessibleNode& field = pressed.target;
      focus_elsewhere(session, window, field);
      const std::optional<AccessibleNode> before = session.focused();
      if (!session.press(window, {"alt+" + as_key_name(pressed.key)})) {
        faults.push_back("Alt+" + pressed.key + " could not be pressed: " + session.error());
        continue;
      }
      // The focus lands on the field or inside it. A combo box focuses an inner button the tree
      // does not show (the focus then reads as nothing), so there leaving the object it was
      // pressed in counts.
      const auto on_field = [&](const AccessibleNode& now) {
        if (on_or_in(now, field)) return true;
        return field.role == "combo box" && (!before || now.path != before->path);
      };
      // Read until the focus is there: the inner button a combo box's key focuses reads as no
      // object at all, so for a combo box that reading is the move, and ends the wait at once
      // (waiting for an object there would wait out the whole time at every such key).
      std::optional<AccessibleNode> after;
      bool moved = false;
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
      while (session.ok()) {
        after = session.focused();
        moved = after ? on_field(*after) : field.role == "combo box";
        if (moved || std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
      }
      if (!moved) {
        const std::string fault = "Alt+" + pressed.key + " does not move the focus to " + pressed.what +
                                  (round == 0 ? " at its first press" : " at its second press") +
                                  " (focus: " + (after ? describe(*after) : "nothing") + ")";
        if (std::find(faults.begin(), faults.end(), fault) == faults.end()) faults.push_back(fault);
      }
    }
  }
  return faults;
}

std::vector<std::string> window_walk_faults(AtspiSession& session, const std::string& window,
                                            std::string_view reserved_alt_keys) {
  const std::vector<AccessibleNode> nodes = session.tree(window);
  if (nodes.empty()) return {"the window \"" + window + "\" could not be read: " + session.error()};
  std::vector<std::string> faults = accessibility_faults(nodes, reserved_alt_keys);
  for (std::string& fault : alt_keys_that_do_not_move_the_focus(session, window))
    faults.push_back(std::move(fault));
  return faults;
}

}  // namespace vt::test
