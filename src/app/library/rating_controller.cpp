// SPDX-License-Identifier: MIT
#include "app/library/rating_controller.h"

#include "app/library/rating_actions.h"
#include "base/dispatcher.h"
#include "base/thread_starts.h"
#include "core/translations.h"
#include "services/sign_in/signed_in_service.h"
#include "services/youtube/ratings.h"
#include "utils/error_logger.h"
#include "utils/youtube_errors.h"

namespace vt::app {

// Carries a rating from a list row to the account and back to the user. On the GUI thread rate()
// checks the row and waits for a service, and send() compares with the cached rating before it
// starts a worker. The worker reads, writes if needed and posts its outcome to on_finished(),
// which updates the cache and announces it. The worker uses copies and shared pointers, and
// window_ is touched again only after the post, through a weak reference to the controller.
Record ApiRatingRequests::read(const std::string& video_id, const Service& service) {
  return services::get_video_rating(video_id, service);
}

Record ApiRatingRequests::write(const std::string& video_id, const Service& service,
                                const std::string& rating) {
  return services::rate_video(video_id, service, rating);
}

void VideoRatingController::announce(const std::string& text) {
  window_->speak(text);
  window_->show_status(text);
}

void VideoRatingController::rate(const Record& item, std::string_view rating_view) {
  if (!window_ || !window_->is_alive()) return;
  const RatingTarget target = resolve_rating_target(item);
  if (!target.ok()) {
    window_->speak(_(tr_key(*target.error_key)));
    return;
  }
  const std::string rating(rating_view);
  const std::string video_id = *target.video_id;
  const std::shared_ptr<RatingRequests> requests = requests_;
  const auto source = [requests]() -> RatingRequests::Service {
    return requests ? requests->signed_in_service() : nullptr;
  };
  (void)services::with_signed_in_service(
      source, dispatcher_, [self = weak_from_this(), video_id, rating](RatingRequests::Service service) {
        const auto controller = self.lock();
        // The window is checked a second time because it may have closed while the service was
        // being obtained.
        if (!controller || !controller->window_ || !controller->window_->is_alive()) return;
        if (!service) {
          controller->window_->speak(_("interaction_login_required"));
          return;
        }
        controller->send(video_id, rating, service);
      });
}

void VideoRatingController::send(const std::string& video_id, const std::string& rating,
                                 const RatingRequests::Service& service) {
  // The worker gets a copy of this value, so the cache itself is not read off the GUI thread.
  const std::optional<std::string> cached = window_->cached_rating(video_id);
  if (!rating_requires_request(cached, rating)) {
    announce(_(tr_key(rating_unchanged_message_key(rating))));
    return;
  }
  window_->speak(_("interaction_working"));
  std::weak_ptr<VideoRatingController> self = weak_from_this();
  (void)spawn_or_else(
      "MainVideoRating",
      [self, dispatcher = dispatcher_, requests = requests_, service, video_id, rating, cached] {
        Record outcome;
        try {
          Record current = requests->read(video_id, service);
          const bool read_ok = get_bool(current, "ok");
          const std::string current_rating = get_string(current, "rating", "none");
          // With nothing cached, "like" asked for and "like" read from the account, no write is
          // made; "skipped" selects the unchanged message and the cache still learns "like".
          if (read_ok && current_rating == rating) {
            current["skipped"] = true;
            current["rating"] = rating;
            outcome = std::move(current);
          } else if (!read_ok && !cached) {
            // Nothing known of the video: the failed read is what is reported, and nothing written.
            outcome = std::move(current);
          } else {
            // Also reached when the read failed but a different rating is cached: with "like"
            // cached and "dislike" asked for, the write is tried anyway.
            outcome = requests->write(video_id, service, rating);
            // on_finished() caches what this key holds and takes "none" when it is missing, so the
            // rating written is put here.
            if (get_bool(outcome, "ok")) outcome["rating"] = rating;
          }
        } catch (const std::exception&) {
          // An exception becomes an ordinary failed result, so that "Working" is still followed by
          // an outcome.
          outcome = Record{{"ok", false}, {"reason", "unexpected"}};
        }
        dispatcher->post([self, video_id, outcome = std::move(outcome)] {
          if (auto controller = self.lock()) controller->on_finished(video_id, outcome);
        });
      },
      [this, video_id](const std::string& reason) {
        // No thread: the rating ends as a failed one, which says so after "Working".
        ErrorLogger::warning("The rating could not start: " + reason);
        on_finished(video_id, Record{{"ok", false}, {"reason", "unknown"}});
      });
}

void VideoRatingController::on_finished(const std::string& video_id, const Record& result) {
  if (!window_ || !window_->is_alive()) return;
  std::string message;
  if (get_bool(result, "ok")) {
    const Record* rating_value = find_value(result, "rating");
    const std::string rating = rating_value != nullptr && rating_value->is_string()
                                   ? rating_value->get<std::string>()
                                   : std::string("none");
    window_->remember_rating(video_id, rating);
    message = get_bool(result, "skipped") ? _(tr_key(rating_unchanged_message_key(rating)))
                                          : _(tr_key(rating_success_message_key(rating)));
  } else if (services::sign_in_ended(result)) {
    // The cache keeps its earlier value and nothing is announced here when the sign-in has ended.
    return;
  } else {
    // A result that is no object gives an empty reason and a null status, and still leads to an
    // error message.
    const Record reason = result.is_object() ? result.value("reason", Record("")) : Record("");
    const Record status = result.is_object() ? result.value("status", Record()) : Record();
    message = youtube_interaction_error_message(reason, status);
  }
  announce(message);
}

}  // namespace vt::app
