// SPDX-License-Identifier: MIT
// Favourites: the payload completed from the cheapest source that has what a row lacks (the
// player, then the Data API, then yt-dlp, stopping as soon as nothing is missing), the address
// yt-dlp may be given, the toggle against a real temporary database, and the channel-id repair
// sweeping in batches of 100 and never asking again for what it repaired.
#include "app/library/favorite_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "base/dispatcher.h"
#include "base/threads.h"
#include "core/translations.h"
#include "persistence/data_manager.h"
#include "persistence/persistence_test_support.h"
#include "support/fake_read_service.h"
#include "support/refused_threads.h"

namespace {

using namespace std::chrono_literals;
using vt::_;
using vt::Record;
namespace app = vt::app;

constexpr const char* FAVORITE_CHANNEL = "UCabcdefgh12";

TEST(FavoritePayload, MissingValuesAndChannelIds) {
  struct Case {
    Record value;
    bool missing;
  };
  const Case cases[] = {{nullptr, true}, {"", true},     {"  ", true},      {" N/A ", true},
                        {"na", true},    {"None", true}, {"UNKNOWN", true}, {_("not_applicable"), true},
                        {"0:00", false}, {0, false},     {"4:13", false},   {"Otters", false}};
  for (const Case& c : cases) EXPECT_EQ(app::is_missing_favorite_value(c.value), c.missing) << c.value.dump();

  EXPECT_TRUE(app::has_valid_channel_id("UC12345678"));
  EXPECT_TRUE(app::has_valid_channel_id("  UC12345678 "));
  EXPECT_FALSE(app::has_valid_channel_id("UC1234567"));
  EXPECT_FALSE(app::has_valid_channel_id("uc12345678"));
  EXPECT_FALSE(app::has_valid_channel_id(nullptr));
}

// yt-dlp is handed a YouTube web address or the watch address of a checked id, never a text it
// could read as an option or a local file.
TEST(FavoritePayload, TheExtractionAddressIsAYouTubeLinkOrTheCheckedIdsWatchAddress) {
  struct Case {
    Record url;
    std::string id;
    std::optional<std::string> address;
  };
  const Case cases[] = {
      {"https://www.youtube.com/watch?v=abcDEF12345", "abcDEF12345",
       "https://www.youtube.com/watch?v=abcDEF12345"},
      {"http://youtu.be/abcDEF12345", "abcDEF12345", "http://youtu.be/abcDEF12345"},
      {"--exec=rm -rf ~", "abcDEF12345", "https://www.youtube.com/watch?v=abcDEF12345"},
      {"/etc/passwd", "abcDEF12345", "https://www.youtube.com/watch?v=abcDEF12345"},
      {"https://evil.example/watch?v=abcDEF12345", "abcDEF12345",
       "https://www.youtube.com/watch?v=abcDEF12345"},
      {nullptr, "-bcDEF12345", "https://www.youtube.com/watch?v=-bcDEF12345"},
      {nullptr, "--exec=x", std::nullopt},
      {"file:///tmp/x", "not an id", std::nullopt},
  };
  for (const Case& c : cases) {
    Record payload = {{"id", c.id}};
    if (!c.url.is_null()) payload["url"] = c.url;
    EXPECT_EQ(app::favorite_extraction_url(payload, c.id), c.address) << payload.dump();
  }
}

/// The dearer sources, recording what was asked.
struct FakeSources {
  std::vector<std::string> asked;
  std::optional<Record> details;
  std::optional<Record> extracted;
  bool signed_in = true;
  bool api_throws_after_title = false;

  app::FavoriteDetailSources sources() {
    app::FavoriteDetailSources s;
    s.has_api_service = [this] { return signed_in; };
    s.api_details = [this](const std::string& id) -> std::optional<Record> {
      asked.push_back("api " + id);
      if (api_throws_after_title) throw std::runtime_error("the request failed");
      return details;
    };
    s.extract = [this](const std::string& url) {
      asked.push_back("yt-dlp " + url);
      return extracted;
    };
    return s;
  }
};

TEST(FavoritePayload, SourcesAreAskedInOrderUntilNothingIsMissing) {
  const Record complete = {{"id", "abcDEF12345"}, {"title", "T"},
                           {"channel", "C"},      {"channel_id", FAVORITE_CHANNEL},
                           {"duration", "4:13"},  {"thumbnail", "https://i/t.jpg"}};
  {
    // A complete row (a missing title alone asks nobody) comes back unchanged, uncleaned.
    FakeSources fake;
    Record row = complete;
    row.erase("title");
    EXPECT_EQ(app::build_favorite_payload(row, std::nullopt, fake.sources()), row);
    EXPECT_TRUE(fake.asked.empty());
  }
  {
    // The player playing this video fills title, channel and duration; the API the rest.
    FakeSources fake;
    fake.details = Record{{"channel_id", FAVORITE_CHANNEL},
                          {"thumbnail", "https://i/t.jpg"},
                          {"title", "API title"},
                          {"view_count_formatted", "12 views"}};
    const Record row = {{"id", "abcDEF12345"}, {"title", "N/A"}};
    const Record payload = app::build_favorite_payload(
        row, app::PlayingVideo{"abcDEF12345", "Player title", "Player channel", 253.7}, fake.sources());
    EXPECT_EQ(payload.value("title", ""), "Player title");
    EXPECT_EQ(payload.value("channel", ""), "Player channel");
    EXPECT_EQ(payload.value("duration", ""), "04:13");
    EXPECT_EQ(payload.value("channel_id", ""), FAVORITE_CHANNEL);
    EXPECT_EQ(payload.value("view_count_formatted", ""), "12 views");
    EXPECT_EQ(fake.asked, std::vector<std::string>{"api abcDEF12345"});
  }
  {
    // A player on another video is ignored; without a service the API is skipped; yt-dlp
    // fills from the uploader id, and an invalid channel id is only replaced by a valid one.
    FakeSources fake;
    fake.signed_in = false;
    fake.extracted = Record{{"title", "X"},          {"channel", "Ch"},
                            {"channel_id", nullptr}, {"uploader_id", FAVORITE_CHANNEL},
                            {"duration", 65},        {"thumbnail", "https://i/x.jpg"}};
    const Record row = {{"id", "abcDEF12345"}, {"channel_id", "bogus"}, {"url", "--exec=x"}};
    const Record payload =
        app::build_favorite_payload(row, app::PlayingVideo{"zzzzzzzzzzz", "P", "P", 10.0}, fake.sources());
    EXPECT_EQ(fake.asked, std::vector<std::string>{"yt-dlp https://www.youtube.com/watch?v=abcDEF12345"});
    EXPECT_EQ(payload.value("channel_id", ""), FAVORITE_CHANNEL);
    EXPECT_EQ(payload.value("duration", ""), "01:05");
    EXPECT_EQ(payload.value("title", ""), "X");
  }
  {
    // A failing API step ends there; yt-dlp is still asked (an extraction without a duration
    // leaves the "not applicable" text), and without an id nobody is.
    FakeSources fake;
    fake.api_throws_after_title = true;
    fake.extracted = Record{{"title", "Y"}};
    const Record payload = app::build_favorite_payload({{"id", "abcDEF12345"}}, std::nullopt, fake.sources());
    EXPECT_EQ(fake.asked.size(), 2u);
    EXPECT_EQ(payload.value("duration", ""), _("not_applicable"));
    fake.asked.clear();
    EXPECT_EQ(app::build_favorite_payload({{"title", "no id"}}, std::nullopt, fake.sources()),
              (Record{{"title", "no id"}}));
    EXPECT_EQ(app::build_favorite_payload("not a record", std::nullopt, fake.sources()), Record::object());
    EXPECT_TRUE(fake.asked.empty());
  }
}

TEST(FavoriteRules, RefreshAndRepairCandidates) {
  EXPECT_TRUE(app::should_refresh_favorites(true, false, true));
  EXPECT_TRUE(app::should_refresh_favorites(false, true, false));
  EXPECT_FALSE(app::should_refresh_favorites(false, true, true));
  EXPECT_FALSE(app::should_refresh_favorites(false, false, false));

  const std::vector<Record> items = {{{"id", " a "}},
                                     {{"id", "a"}},
                                     {{"id", "b"}, {"channel_id", FAVORITE_CHANNEL}},
                                     {{"id", "c"}, {"type", "playlist"}},
                                     {{"id", ""}},
                                     {{"id", "d"}, {"channel_id", "UCshort"}},
                                     {{"id", "e"}}};
  EXPECT_EQ(app::missing_channel_id_video_ids(items), (std::vector<std::string>{"a", "d", "e"}));
  EXPECT_EQ(app::missing_channel_id_video_ids(items, {"d"}), (std::vector<std::string>{"a", "e"}));
}

/// The main window: what was spoken and reloaded, and a Favorites list of records.
struct FakeFavoriteWindow final : app::FavoriteWindow {
  bool alive = true;
  bool favorites_current = false;
  std::vector<std::string> spoken;
  int reloads = 0;
  std::optional<std::vector<Record>> list;
  std::vector<std::string> remembered;
  bool is_alive() const override { return alive; }
  void speak(const std::string& text) override { spoken.push_back(text); }
  bool favorites_page_current() override { return favorites_current; }
  void reload_favorites_page() override { ++reloads; }
  std::optional<std::vector<Record>> apply_favorite_channel_ids(const Record& updates) override {
    if (!list) return std::nullopt;
    for (Record& item : *list) {
      if (updates.contains(item.value("id", ""))) item["channel_id"] = updates[item.value("id", "")];
    }
    return list;
  }
  void remember_item_channel(const std::string& key, const std::string&) override {
    remembered.push_back(key);
  }
  std::optional<app::PlayingVideo> playing_video() override { return std::nullopt; }
};

/// The network: details complete at once; channel lookups answered for the ids `known` holds.
struct FakeLookups final : app::FavoriteLookups {
  std::mutex mutex;
  std::vector<std::size_t> batches;
  std::vector<std::string> requested;
  std::set<std::string> known;
  std::atomic<bool> signed_in{true};
  bool lookup_throws = false;
  std::shared_ptr<vt::test::FakeReadService> service = std::make_shared<vt::test::FakeReadService>();
  app::FavoriteDetailSources detail_sources() override {
    app::FavoriteDetailSources s;
    s.has_api_service = [] { return true; };
    s.api_details = [](const std::string&) -> std::optional<Record> {
      return Record{{"title", "Otters"},
                    {"channel", "River"},
                    {"channel_id", FAVORITE_CHANNEL},
                    {"duration", "4:13"},
                    {"thumbnail", "https://i/t.jpg"}};
    };
    return s;
  }
  std::shared_ptr<const vt::services::ApiReadService> signed_in_service() override {
    return signed_in ? service : nullptr;
  }
  /// The batches asked so far; the repair's worker adds to them while the test waits.
  std::size_t batch_count() {
    const std::lock_guard lock(mutex);
    return batches.size();
  }
  Record video_details(const std::vector<std::string>& ids) override {
    const std::lock_guard lock(mutex);
    if (lookup_throws) throw std::runtime_error("the lookup failed");
    batches.push_back(ids.size());
    Record details = Record::object();
    for (const std::string& id : ids) {
      requested.push_back(id);
      if (known.contains(id)) details[id] = {{"channel_id", "UC" + id + "0000000000"}};
    }
    return details;
  }
};

/// True once the controller's workers have ended (the database keeps its own thread).
bool workers_done() {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (true) {
    const auto running = vt::running_spawned_thread_names();
    const bool any = std::any_of(running.begin(), running.end(), [](const std::string& name) {
      return name == "FavoriteMetadataBuild" || name == "FavoriteChannelIdRepair" || name == "SignInWait";
    });
    if (!any) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
}

class FavoriteControllerTest : public ::testing::Test {
 protected:
  void SetUp() override { controller->attach(window); }
  void TearDown() override {
    EXPECT_TRUE(workers_done()) << testing::PrintToString(vt::running_spawned_thread_names());
  }

  /// Runs what the workers post, until `done` holds (bounded).
  template <class Done>
  bool settle(Done done) {
    for (int i = 0; i < 1000; ++i) {
      dispatcher->run_pending();
      if (done()) return true;
      std::this_thread::sleep_for(5ms);
    }
    return done();
  }

  vt::test::DatabaseFixture db;
  std::shared_ptr<vt::persistence::DataManager> data{db.data.get(), [](vt::persistence::DataManager*) {}};
  std::shared_ptr<vt::QueueDispatcher> dispatcher = std::make_shared<vt::QueueDispatcher>();
  std::shared_ptr<FakeFavoriteWindow> window = std::make_shared<FakeFavoriteWindow>();
  std::shared_ptr<FakeLookups> lookups = std::make_shared<FakeLookups>();
  std::shared_ptr<app::FavoriteController> controller =
      std::make_shared<app::FavoriteController>(data, lookups, dispatcher);
};

TEST_F(FavoriteControllerTest, ToggleAddsWithCompletedDetailsAndRemovesAtOnce) {
  controller->toggle({{"type", "playlist"}, {"id", "PL1"}}, false);
  EXPECT_EQ(window->spoken, std::vector<std::string>{_("only_videos_can_be_favorited")});

  window->spoken.clear();
  controller->toggle({{"id", "abcDEF12345"}, {"title", "Otters"}}, false);
  ASSERT_TRUE(settle([&] { return !window->spoken.empty(); }));
  EXPECT_EQ(window->spoken, std::vector<std::string>{_("fav_added", {{"title", "Otters"}})});
  ASSERT_TRUE(data->is_favorite("abcDEF12345"));
  const std::vector<Record> stored = data->get_all_favorites();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored.front().value("channel_id", ""), FAVORITE_CHANNEL);
  EXPECT_EQ(stored.front().value("duration", ""), "4:13");
  EXPECT_EQ(window->reloads, 0);  // added from another page, the Favorites page not shown

  // Removed at once, from the Favorites list: the page reloads.
  window->spoken.clear();
  controller->toggle({{"id", "abcDEF12345"}, {"title", "Otters"}}, true);
  EXPECT_EQ(window->spoken, std::vector<std::string>{_("fav_removed", {{"title", "Otters"}})});
  EXPECT_FALSE(data->is_favorite("abcDEF12345"));
  EXPECT_EQ(window->reloads, 1);

  // A window gone before the details arrive stores nothing.
  controller->toggle({{"id", "zzzDEF12345"}}, false);
  window->alive = false;
  EXPECT_TRUE(workers_done());
  dispatcher->run_pending();
  EXPECT_FALSE(data->is_favorite("zzzDEF12345"));
}

TEST_F(FavoriteControllerTest, RepairSweepsInBatchesAndNeverAsksAgainForWhatItRepaired) {
  std::vector<Record> items;
  for (int i = 0; i < 250; ++i) {
    const std::string id = "v" + std::to_string(i);
    items.push_back({{"id", id}});
    if (i % 2 == 0) lookups->known.insert(id);
  }
  window->list = items;
  ASSERT_TRUE(controller->repair_missing_channel_ids(items));
  EXPECT_FALSE(controller->repair_missing_channel_ids(items));  // one batch at a time
  ASSERT_TRUE(settle([&] { return lookups->batch_count() == 3 && !controller->repair_in_progress(); }));
  EXPECT_EQ(lookups->batches, (std::vector<std::size_t>{100, 100, 50}));
  EXPECT_EQ(controller->attempted_ids().size(), 125u);
  EXPECT_EQ(controller->deferred_ids().size(), 125u);
  EXPECT_EQ(window->remembered.size(), 125u);
  EXPECT_EQ(window->remembered.front(), "video:v0");
  EXPECT_EQ((*window->list)[0].value("channel_id", ""), "UCv00000000000");

  // The next sweep asks again only for the ones not found.
  lookups->requested.clear();
  ASSERT_TRUE(controller->repair_missing_channel_ids(items));
  ASSERT_TRUE(settle([&] { return !controller->repair_in_progress() && lookups->batch_count() == 5; }));
  for (const std::string& id : lookups->requested) EXPECT_FALSE(lookups->known.contains(id)) << id;
  EXPECT_EQ(lookups->requested.size(), 125u);

  // Signed out: the wait for the sign-in answers none, and nothing is asked.
  lookups->signed_in = false;
  (void)controller->repair_missing_channel_ids(items);
  ASSERT_TRUE(settle([&] { return !controller->repair_in_progress(); }));
  EXPECT_EQ(lookups->batch_count(), 5u);
}

// A lookup that fails still ends the batch: the repair can run again in the same run.
TEST_F(FavoriteControllerTest, AFailingLookupClearsTheRunningRepair) {
  const std::vector<Record> items = {{{"id", "v1"}}};
  lookups->lookup_throws = true;
  ASSERT_TRUE(controller->repair_missing_channel_ids(items));
  ASSERT_TRUE(settle([&] { return !controller->repair_in_progress(); }));
  lookups->lookup_throws = false;
  lookups->known.insert("v1");
  EXPECT_TRUE(controller->repair_missing_channel_ids(items, false));
  ASSERT_TRUE(settle([&] { return !controller->repair_in_progress(); }));
  EXPECT_EQ(lookups->requested, std::vector<std::string>{"v1"});
}

// With no thread to start, a favourite is stored with what its row has, and a repair ends as a
// failed lookup: neither is left running, and both work once threads start again.
TEST_F(FavoriteControllerTest, StartsWithNoThreadLeftStoreTheRowAndEndTheRepair) {
  const std::vector<Record> items = {{{"id", "v1"}}};
  {
    vt::test::RefusedThreadStarts refused;
    controller->toggle({{"id", "abcDEF12345"}, {"title", "Otters"}}, false);
    EXPECT_EQ(window->spoken, std::vector<std::string>{_("fav_added", {{"title", "Otters"}})});
    EXPECT_TRUE(data->is_favorite("abcDEF12345"));
    EXPECT_FALSE(controller->repair_missing_channel_ids(items));
    EXPECT_FALSE(controller->repair_in_progress());
  }
  lookups->known.insert("v1");
  EXPECT_TRUE(controller->repair_missing_channel_ids(items, false));
  ASSERT_TRUE(settle([&] { return !controller->repair_in_progress(); }));
  EXPECT_EQ(lookups->requested, std::vector<std::string>{"v1"});
}

}  // namespace
