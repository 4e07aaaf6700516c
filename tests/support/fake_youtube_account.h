// SPDX-License-Identifier: MIT
// The signed-in account behind the loopback Data API fake (FakeYoutubeApi::account()): its
// own playlists with their entries, the liked list ("LL") and the uploads ("UU..."), ratings,
// channel subscriptions, and the comment threads of videos, changed by the writes the program
// sends. It answers in the real API's shapes: counts of statistics as decimal texts, pages of
// "maxResults" (5 by default, 50 at most) with opaque "nextPageToken"s, 204 without a body for
// a deletion or a rating, and the real error bodies (404 playlistNotFound, 403
// commentsDisabled, 400 subscriptionDuplicate ...). Faults are set by the test: writes refused
// for want of a scope, the quota spent, or one chosen request answered with a given response.
// Safe to use from the server's threads and the test's at once.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/json.h"
#include "support/fake_google.h"

namespace vt::test {

/// A video of the fake's catalogue.
struct FakeVideo {
  FakeVideo(std::string video_id, std::string video_title)
      : id(std::move(video_id)), title(std::move(video_title)) {}
  std::string id;
  std::string title;
  std::string channel_id = "UCvideoOwner00000000000a";
  std::string channel_title = "Video Owner";
  std::string duration = "PT4M13S";
  std::string view_count = "1234567";  ///< empty: hidden
  std::string published_at = "2023-02-03T04:05:06Z";
  std::string description;
};

/// A channel of the fake's catalogue (the account's subscriptions and the videos' owners).
struct FakeChannel {
  FakeChannel(std::string channel_id = {}, std::string channel_title = {}, std::string subscribers = "48200",
              std::string videos = "312")
      : id(std::move(channel_id)),
        title(std::move(channel_title)),
        subscriber_count(std::move(subscribers)),
        video_count(std::move(videos)) {}
  std::string id;
  std::string title;
  std::string subscriber_count;  ///< empty: the channel hides it
  std::string video_count;
};

class FakeYoutubeAccount {
 public:
  static constexpr const char* CHANNEL_ID = "UCfakeAccount000000000ab";
  static constexpr const char* CHANNEL_TITLE = "Test Account";
  static constexpr const char* LIKED_PLAYLIST = "LL";
  static constexpr const char* UPLOADS_PLAYLIST = "UUfakeAccount000000000ab";

  FakeYoutubeAccount();

  // ---- What the account holds (set up by the test) ----

  void add_video(FakeVideo video);
  void add_channel(FakeChannel channel);
  /// A playlist of the account's own; its id ("PL...").
  std::string add_playlist(const std::string& title, const std::string& privacy = "private");
  /// Appends a video to a playlist ("LL" and the uploads id included); the entry's id.
  std::string add_to_playlist(const std::string& playlist_id, const std::string& video_id);
  /// An entry of a video that has since been deleted or made private, as the API lists it
  /// ("Deleted video" / "Private video", no owner channel, no thumbnails).
  std::string add_unavailable_entry(const std::string& playlist_id, const std::string& video_id,
                                    bool deleted);
  /// Subscribes the account to a catalogue channel (added when unknown); the subscription id.
  std::string add_subscription(const std::string& channel_id, const std::string& title);
  /// `count` subscriptions to made-up channels, numbered from `first`.
  void add_subscriptions(int count, int first = 0);
  /// A top-level comment on a video with its replies; the thread id (= the comment's id).
  std::string add_comment_thread(const std::string& video_id, const std::string& author,
                                 const std::string& text, const std::vector<std::string>& replies = {});
  void disable_comments(const std::string& video_id);

  // ---- Faults ----

  /// Every write answers 403 insufficientPermissions (signed in with a read-only scope).
  void refuse_writes();
  /// Every request answers 403 quotaExceeded.
  void exceed_quota();
  /// The `nth` request (from 1) of `method` on `resource` answers `response`.
  void fail(const std::string& method, const std::string& resource, int nth, const FakeResponse& response);

  // ---- What the account holds now ----

  [[nodiscard]] std::vector<std::string> playlist_ids() const;
  [[nodiscard]] std::optional<std::string> playlist_title(const std::string& playlist_id) const;
  [[nodiscard]] std::optional<std::string> playlist_privacy(const std::string& playlist_id) const;
  /// The video ids of a playlist in order ("LL" and the uploads included); none when unknown.
  [[nodiscard]] std::optional<std::vector<std::string>> playlist_videos(const std::string& playlist_id) const;
  /// "like", "dislike" or "none".
  [[nodiscard]] std::string rating(const std::string& video_id) const;
  /// Channel ids subscribed to, in order.
  [[nodiscard]] std::vector<std::string> subscribed_channels() const;
  /// Top-level comment texts of a video, newest first, and the reply texts of a thread.
  [[nodiscard]] std::vector<std::string> comment_texts(const std::string& video_id) const;
  [[nodiscard]] std::vector<std::string> reply_texts(const std::string& thread_id) const;

  /// The answer to a request below "/youtube/v3/" (`resource` is the rest of the path), or
  /// none when the account does not serve that resource.
  [[nodiscard]] std::optional<FakeResponse> answer(const httplib::Request& request,
                                                   const std::string& resource);

 private:
  struct Entry {
    std::string item_id;
    std::string video_id;
    std::string added_at;
    int unavailable = 0;  ///< 0 available, 1 deleted, 2 private
  };
  struct Playlist {
    std::string id;
    std::string title;
    std::string privacy;
    std::string published_at;
    std::vector<Entry> entries;
  };
  struct Comment {
    std::string id;
    std::string author;
    std::string text;
    std::string published_at;
  };
  struct Thread {
    std::string video_id;
    Comment top;
    std::vector<Comment> replies;
  };
  struct Subscription {
    std::string id;
    std::string channel_id;
    std::string title;
  };

  [[nodiscard]] FakeResponse route(const std::string& method, const std::string& resource,
                                   const httplib::Request& request);
  FakeResponse list_playlists(const httplib::Request& request);
  FakeResponse insert_playlist(const Record& body);
  FakeResponse delete_playlist(const httplib::Request& request);
  FakeResponse list_playlist_items(const httplib::Request& request);
  FakeResponse insert_playlist_item(const Record& body);
  FakeResponse delete_playlist_item(const httplib::Request& request);
  FakeResponse list_videos(const httplib::Request& request);
  FakeResponse rate(const httplib::Request& request);
  FakeResponse get_rating(const httplib::Request& request);
  FakeResponse list_channels(const httplib::Request& request);
  /// search.list by "channelId": the catalogue's videos of that channel, newest first.
  FakeResponse search_channel_videos(const httplib::Request& request);
  FakeResponse list_subscriptions(const httplib::Request& request);
  FakeResponse insert_subscription(const Record& body);
  FakeResponse delete_subscription(const httplib::Request& request);
  FakeResponse list_comment_threads(const httplib::Request& request);
  FakeResponse list_comments(const httplib::Request& request);
  FakeResponse insert_comment_thread(const Record& body);
  FakeResponse insert_comment(const Record& body);

  [[nodiscard]] Playlist* find_playlist(const std::string& id);
  [[nodiscard]] const Playlist* find_playlist(const std::string& id) const;
  [[nodiscard]] Thread* find_thread(const std::string& id);
  [[nodiscard]] Record video_resource(const std::string& id) const;
  [[nodiscard]] Record playlist_resource(const Playlist& playlist) const;
  [[nodiscard]] Record playlist_item_resource(const Playlist& playlist, std::size_t position,
                                              bool id_only) const;
  [[nodiscard]] Record subscription_resource(const Subscription& subscription) const;
  [[nodiscard]] Record comment_resource(const Comment& comment, const std::string& video_id,
                                        const std::string& parent_id) const;
  [[nodiscard]] Record thread_resource(const Thread& thread) const;
  [[nodiscard]] std::string next_id(const std::string& prefix);
  [[nodiscard]] std::string now_text();
  void unlike(const std::string& video_id);

  mutable std::mutex mutex_;
  std::map<std::string, FakeVideo> videos_;
  std::map<std::string, FakeChannel> channels_;
  std::vector<Playlist> playlists_;  ///< the account's own, newest first as the API lists them
  Playlist liked_;
  Playlist uploads_;
  std::map<std::string, std::string> ratings_;
  std::vector<Subscription> subscriptions_;
  std::vector<Thread> threads_;  ///< newest first
  std::vector<std::string> comments_disabled_;
  bool refuse_writes_ = false;
  bool quota_exceeded_ = false;
  std::map<std::pair<std::string, std::string>, int> calls_;
  std::map<std::pair<std::string, std::string>, std::map<int, FakeResponse>> failures_;
  int counter_ = 0;
};

}  // namespace vt::test
