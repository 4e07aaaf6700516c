// SPDX-License-Identifier: MIT
#include "utils/audio_manager.h"

#include <algorithm>
#include <set>

#include "core/translations.h"
#include "utils/text_utils.h"
#include "utils/unicode_text.h"

namespace vt::audio {

namespace {

// Turns a raw device list into the entries a user can pick and the text each is shown by. The
// configured output chain is split into a set of case-folded drivers, and each listed device is
// tested against it by the part of its name before the slash. The same driver part later tells the
// display step which trailing group to drop from a description. No state is kept between calls.
std::string text_of(const Record& record, const char* key) {
  const auto it = record.find(key);
  if (it == record.end() || it->is_null()) return {};
  if (it->is_string()) return it->get<std::string>();
  return it->dump();
}

std::string driver_of(std::string_view name) { return std::string(name.substr(0, name.find('/'))); }

// Splits at commas and drops blank items, so "pulse, ,ALSA" gives {alsa, pulse} and an empty chain
// gives an empty set, which callers take as no filter.
std::set<std::string> driver_set(std::string_view chain) {
  std::set<std::string> drivers;
  std::size_t start = 0;
  while (start <= chain.size()) {
    const std::size_t comma = std::min(chain.find(',', start), chain.size());
    const std::string item = unicode::trim_utf8(chain.substr(start, comma - start));
    if (!item.empty()) drivers.insert(unicode::casefold(item));
    start = comma + 1;
  }
  return drivers;
}

/// `text` without one trailing "(driver)" group (case ignored) and the blanks around it.
std::string without_driver_suffix(const std::string& text, const std::string& driver) {
  // Blanks are skipped only to find the group: without a match the text goes back unchanged, and
  // after a match the blank before the group remains for the caller to trim.
  std::string_view rest = text;
  while (!rest.empty() && unicode::is_white_space(static_cast<unsigned char>(rest.back())))
    rest.remove_suffix(1);
  const std::string group = "(" + driver + ")";
  if (driver.empty() || rest.size() < group.size()) return text;
  const std::string_view tail = rest.substr(rest.size() - group.size());
  if (unicode::casefold(tail) != unicode::casefold(group)) return text;
  return std::string(rest.substr(0, rest.size() - group.size()));
}

}  // namespace

std::vector<Record> selectable_devices(const Record& devices, std::string_view output_chain) {
  std::vector<Record> kept;
  if (!devices.is_array()) return kept;
  const std::set<std::string> drivers = driver_set(unicode::trim_utf8(output_chain));
  std::set<std::string> names;
  bool seen_named = false;
  for (const Record& entry : devices) {
    if (!entry.is_object()) continue;
    const std::string name = unicode::trim_utf8(text_of(entry, "name"));
    if (name.empty() || names.count(name) != 0) continue;
    // Set before the driver filter, so a list whose devices are all filtered out still gets the
    // automatic entry below.
    seen_named = true;
    if (name != AUTOMATIC_DEVICE && !drivers.empty() &&
        drivers.count(unicode::casefold(driver_of(name))) == 0)
      continue;
    std::string description = text_of(entry, "description");
    if (description.empty()) description = name;
    names.insert(name);
    kept.push_back(Record{{"name", name}, {"description", unicode::trim_utf8(description)}});
  }
  if (seen_named && names.count(std::string(AUTOMATIC_DEVICE)) == 0) {
    kept.insert(kept.begin(),
                Record{{"name", AUTOMATIC_DEVICE}, {"description", AUTOMATIC_DEVICE_DESCRIPTION}});
  }
  return kept;
}

std::string display_name(const Record& device) {
  if (!device.is_object()) return _("unknown");
  const std::string name = unicode::trim_utf8(text_of(device, "name"));
  if (name == AUTOMATIC_DEVICE) return _("player_audio_device_automatic");
  const auto description = device.find("description");
  const std::string text = description != device.end() && !description->is_null()
                               ? clean_display_string(*description, name)
                               : name;
  // For "alsa/hw:0", "Speakers (ALSA)" becomes "Speakers", while "Speakers (USB)" stays whole. A
  // description of just "(alsa)" leaves nothing, so the name is shown.
  const std::string shown = unicode::trim_utf8(without_driver_suffix(text, driver_of(name)));
  return shown.empty() ? name : shown;
}

std::vector<std::string> device_names(const std::vector<Record>& devices) {
  std::vector<std::string> names;
  names.reserve(devices.size());
  // A record without a name yields an empty string instead of being skipped, so positions match
  // the input.
  for (const Record& device : devices) names.push_back(device.value("name", ""));
  return names;
}

}  // namespace vt::audio
