// SPDX-License-Identifier: MIT
#include "platform/machine_identity.h"

#include <sys/utsname.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace vt::platform {
namespace {

std::string read_first_line(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::string line;
  // A file that cannot be opened and one with nothing in it both give the empty text; getline
  // itself drops the line end.
  if (!in || !std::getline(in, line)) return {};
  return line;
}

/// "aa:bb:cc:dd:ee:ff" as a number; 0 for anything else.
std::uint64_t parse_hardware_address(const std::string& text) {
  std::uint64_t value = 0;
  int digits = 0;
  for (char c : text) {
    if (c == ':') continue;
    int nibble = -1;
    if (c >= '0' && c <= '9') nibble = c - '0';
    if (c >= 'a' && c <= 'f') nibble = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') nibble = c - 'A' + 10;
    if (nibble < 0) return 0;
    // Each digit moves the earlier ones up four bits: "1a" gives 1, then 1 * 16 + 10 = 26.
    value = (value << 4) | static_cast<std::uint64_t>(nibble);
    ++digits;
  }
  // Twelve digits fill 48 bits, so an accepted value fits; a longer address pushes its first
  // digits out of the number, but the count turns it down.
  return digits == 12 ? value : 0;
}

}  // namespace

std::string machine_guid() { return read_first_line("/etc/machine-id"); }

std::string computer_name() {
  const char* value = std::getenv("COMPUTERNAME");
  return value != nullptr ? value : "";
}

std::string processor_architecture() {
  utsname names{};
  if (::uname(&names) != 0) return {};
  return names.machine;
}

std::string hardware_node_id() {
  std::error_code ec;
  std::vector<std::filesystem::path> adapters;
  // When the folder cannot be opened, `ec` takes the error and the loop has no rounds, so the
  // answer is "0".
  for (const auto& entry : std::filesystem::directory_iterator("/sys/class/net", ec)) {
    adapters.push_back(entry.path());
  }
  // Sorted, so the same adapter is picked on every call.
  std::sort(adapters.begin(), adapters.end());
  for (const auto& adapter : adapters) {
    if (adapter.filename() == "lo") continue;
    // An address of all zeros parses to 0 just as an unreadable one does, and the next adapter is
    // tried.
    if (const std::uint64_t address = parse_hardware_address(read_first_line(adapter / "address"))) {
      return std::to_string(address);
    }
  }
  return "0";
}

}  // namespace vt::platform
