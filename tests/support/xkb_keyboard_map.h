// SPDX-License-Identifier: MIT
// A keyboard map of the real layouts (xkb-data, compiled by libxkbcommon as an X server compiles
// them for setxkbmap), without a display: key decisions are checked on what each layout truly
// types at each level, AltGr included. Key codes are evdev's, as X servers on Linux number them.
#pragma once

#include <xkbcommon/xkbcommon.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "utils/gui/shortcut_keys.h"

namespace vt::test {

class XkbKeyboardMap final : public vt::KeyboardMap {
 public:
  /// The keyboard of `layouts` ("fr", "us,ara"), one group each, on a 105-key PC keyboard.
  explicit XkbKeyboardMap(const std::string& layouts) {
    std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> context(xkb_context_new(XKB_CONTEXT_NO_FLAGS),
                                                                       &xkb_context_unref);
    if (!context) return;
    const xkb_rule_names names{"evdev", "pc105", layouts.c_str(), "", ""};
    keymap_.reset(xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
  }

  [[nodiscard]] bool ok() const { return keymap_ != nullptr; }

  /// What `keycode` types in `group` at `level`; 0 where it types nothing.
  [[nodiscard]] unsigned keysym_at(int keycode, int group, int level) const {
    const xkb_keysym_t* syms = nullptr;
    if (!keymap_ || xkb_keymap_key_get_syms_by_level(keymap_.get(), static_cast<xkb_keycode_t>(keycode),
                                                     static_cast<xkb_layout_index_t>(group),
                                                     static_cast<xkb_level_index_t>(level), &syms) < 1)
      return 0;
    return syms[0];
  }

  std::vector<vt::KeyPlace> places_of(unsigned keysym) const override {
    std::vector<vt::KeyPlace> places;
    for_each_place([&](const vt::KeyPlace& place, unsigned typed) {
      if (typed == keysym) places.push_back(place);
    });
    return places;
  }

  std::vector<std::pair<vt::KeyPlace, unsigned>> keysyms_of(int keycode) const override {
    std::vector<std::pair<vt::KeyPlace, unsigned>> typed;
    for_each_place([&](const vt::KeyPlace& place, unsigned keysym) {
      if (place.keycode == keycode) typed.emplace_back(place, keysym);
    });
    return typed;
  }

 private:
  template <typename Visit>
  void for_each_place(Visit&& visit) const {
    if (!keymap_) return;
    for (xkb_keycode_t key = xkb_keymap_min_keycode(keymap_.get());
         key <= xkb_keymap_max_keycode(keymap_.get()); ++key) {
      const xkb_layout_index_t groups = xkb_keymap_num_layouts_for_key(keymap_.get(), key);
      for (xkb_layout_index_t group = 0; group < groups; ++group) {
        const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(keymap_.get(), key, group);
        for (xkb_level_index_t level = 0; level < levels; ++level) {
          const int code = static_cast<int>(key);
          if (const unsigned keysym = keysym_at(code, static_cast<int>(group), static_cast<int>(level));
              keysym != 0)
            visit(vt::KeyPlace{code, static_cast<int>(group), static_cast<int>(level)}, keysym);
        }
      }
    }
  }

  std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> keymap_{nullptr, &xkb_keymap_unref};
};

}  // namespace vt::test
