// SPDX-License-Identifier: MIT
#include "services/lyrics/models.h"

#include <functional>

namespace vt::services::lyrics {

const char* to_string(LookupStatus status) {
  switch (status) {
    case LookupStatus::Found:
      return "found";
    case LookupStatus::NotFound:
      return "not_found";
    case LookupStatus::TemporaryFailure:
      return "temporary_failure";
    case LookupStatus::InvalidResponse:
      return "invalid_response";
  }
  // Reached only by a value no case names; without it such a value would run off the end of a
  // non-void function.
  return "invalid_response";
}

std::size_t LyricsQueryHash::operator()(const LyricsQuery& query) const {
  std::size_t seed = std::hash<std::string>{}(query.artist);
  const auto mix = [&seed](std::size_t value) {
    // The shifted seed makes order count: with a plain XOR, swapping artist and title would give
    // the same hash.
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
  };
  mix(std::hash<std::string>{}(query.title));
  // A query without a duration mixes in a fixed 0, so two such queries with equal texts still hash
  // alike.
  mix(query.duration_seconds ? std::hash<double>{}(*query.duration_seconds) : 0);
  return seed;
}

}  // namespace vt::services::lyrics
