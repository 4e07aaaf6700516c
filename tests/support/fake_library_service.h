// SPDX-License-Identifier: MIT
// The signed-in account's library pages behind the searcher's seam (LibraryService): records
// every call with the thread it came on and answers through a handler the test sets (which may
// throw, as a failing service would). Header only; link the services layer.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/threads.h"
#include "services/youtube/search.h"

namespace vt::test {

class FakeLibraryService final : public services::LibraryService {
 public:
  struct Call {
    std::string kind;    ///< "items" or "playlist"
    std::string target;  ///< the section or the playlist id
    int max_results = 0;
    std::optional<std::string> page_token;
    bool on_main_thread = false;
  };
  using Handler = std::function<services::PageResult(const Call& call)>;

  /// What the test holds: the calls made and the handler answering them.
  struct State {
    void on_page(Handler next) {
      std::lock_guard lock(mutex);
      handler = std::move(next);
    }
    [[nodiscard]] std::vector<Call> recorded() const {
      std::lock_guard lock(mutex);
      return calls;
    }
    mutable std::mutex mutex;
    std::vector<Call> calls;
    Handler handler;
  };

  explicit FakeLibraryService(std::shared_ptr<State> state) : state_(std::move(state)) {}

  /// The factory the searcher's options take; every library service it makes shares `state`.
  [[nodiscard]] static services::LibraryServiceFactory factory(std::shared_ptr<State> state) {
    return [state](services::LibraryServiceContext) { return std::make_unique<FakeLibraryService>(state); };
  }

  void set_youtube_service(std::shared_ptr<const services::ApiReadService>) override {}
  services::PageResult get_items(const std::string& section, int max_results,
                                 const std::optional<std::string>& page_token) override {
    return answer({"items", section, max_results, page_token, is_main_thread()});
  }
  services::PageResult get_playlist_page(const std::string& playlist_id, int max_results,
                                         const std::optional<std::string>& page_token) override {
    return answer({"playlist", playlist_id, max_results, page_token, is_main_thread()});
  }
  std::optional<Record> get_liked_playlist_item() override { return std::nullopt; }

 private:
  services::PageResult answer(const Call& call) {
    Handler handler;
    {
      std::lock_guard lock(state_->mutex);
      state_->calls.push_back(call);
      handler = state_->handler;
    }
    return handler ? handler(call) : services::make_page();
  }

  std::shared_ptr<State> state_;
};

}  // namespace vt::test
