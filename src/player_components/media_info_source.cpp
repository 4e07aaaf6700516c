// SPDX-License-Identifier: MIT
#include "player_components/media_info_source.h"

#include "services/tools/youtube_extraction.h"

namespace vt::player {

namespace {

class ExtractionInfoSource final : public MediaInfoSource {
 public:
  explicit ExtractionInfoSource(std::chrono::milliseconds limit) : limit_(limit) {}

  std::optional<Record> get_video_info(const std::string& url) override {
    return services::youtube_extraction::get_video_info(url, {}, limit_);
  }
  std::optional<Record> extract_info(const std::string& url) override {
    return services::youtube_extraction::extract_info(url, {}, limit_);
  }

 private:
  std::chrono::milliseconds limit_;
};

}  // namespace

std::shared_ptr<MediaInfoSource> extraction_media_info_source(std::chrono::milliseconds time_limit) {
  return std::make_shared<ExtractionInfoSource>(time_limit);
}

}  // namespace vt::player
