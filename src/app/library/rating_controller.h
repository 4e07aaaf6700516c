// SPDX-License-Identifier: MIT
// Like, dislike and remove rating of a video on the signed-in account. The GUI thread checks
// the row and the sign-in and consults the run's rating cache; a worker reads the account's
// rating and writes only when it differs; the outcome is spoken and shown in the status bar.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/wiring/main_services.h"
#include "base/json.h"

namespace vt {
class Dispatcher;
}
namespace vt::services {
class ApiService;
}

namespace vt::app {

/// The main window as the rating controller sees it.
class RatingWindow {
 public:
  virtual ~RatingWindow() = default;
  [[nodiscard]] virtual bool is_alive() const = 0;
  virtual void speak(const std::string& text) = 0;
  virtual void show_status(const std::string& text) = 0;
  /// The run's rating cache (bounded; the oldest leaves first).
  [[nodiscard]] virtual std::optional<std::string> cached_rating(const std::string& video_id) = 0;
  virtual void remember_rating(const std::string& video_id, const std::string& rating) = 0;
};

/// The Data API side: the signed-in service (on the GUI thread only the one held; on a worker
/// after the token's refresh) and the two requests (worker).
class RatingRequests {
 public:
  using Service = std::shared_ptr<const services::ApiService>;
  virtual ~RatingRequests() = default;
  [[nodiscard]] virtual Service signed_in_service() = 0;
  [[nodiscard]] virtual Record read(const std::string& video_id, const Service& service) = 0;
  [[nodiscard]] virtual Record write(const std::string& video_id, const Service& service,
                                     const std::string& rating) = 0;
};

/// The library services' requests.
class ApiRatingRequests final : public RatingRequests {
 public:
  explicit ApiRatingRequests(std::function<Service()> service) : service_(std::move(service)) {}
  Service signed_in_service() override { return service_ ? service_() : nullptr; }
  Record read(const std::string& video_id, const Service& service) override;
  Record write(const std::string& video_id, const Service& service, const std::string& rating) override;

 private:
  std::function<Service()> service_;
};

class VideoRatingController final : public RatingsPort,
                                    public std::enable_shared_from_this<VideoRatingController> {
 public:
  VideoRatingController(std::shared_ptr<RatingRequests> requests, std::shared_ptr<Dispatcher> dispatcher)
      : requests_(std::move(requests)), dispatcher_(std::move(dispatcher)) {}
  void attach(std::shared_ptr<RatingWindow> window) { window_ = std::move(window); }

  void rate(const Record& item, std::string_view rating) override;

 private:
  /// Rates `video_id` with `service` on a worker, unless the rating known already is the one.
  void send(const std::string& video_id, const std::string& rating, const RatingRequests::Service& service);
  void on_finished(const std::string& video_id, const Record& result);
  void announce(const std::string& text);

  std::shared_ptr<RatingRequests> requests_;
  std::shared_ptr<Dispatcher> dispatcher_;
  std::shared_ptr<RatingWindow> window_;
};

}  // namespace vt::app
