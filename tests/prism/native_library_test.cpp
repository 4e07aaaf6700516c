// SPDX-License-Identifier: MIT
#include "prism/native_library.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_env.h"

namespace fs = std::filesystem;
using vt::prism::find_native_dir;

namespace {

// Checks how find_native_dir chooses a folder, using trees built in a temporary folder, then loads
// the staged library and queries its registry through the resolved functions. The search tries
// _native inside the binding folder first, then prism/_native under each search entry in the order
// given. It returns the first candidate that is a folder, or nothing.
struct Layout {
  vt::test::TempDir dir{"vt-prism-dir"};
  fs::path make_folder(const fs::path& relative) const {
    fs::create_directories(dir.path() / relative);
    return dir.path() / relative;
  }
};

}  // namespace

TEST(NativeDirSearch, BindingFolderComesFirst) {
  Layout l;
  const fs::path binding = l.make_folder("app/prism");
  const fs::path beside_binding = l.make_folder("app/prism/_native");
  // This one would qualify too, so the result shows the order of the search and not just that
  // something was found.
  l.make_folder("other/prism/_native");
  EXPECT_EQ(find_native_dir(binding, {l.dir.path() / "other"}), beside_binding);
}

TEST(NativeDirSearch, AFileNamedLikeTheFolderIsPassedOver) {
  Layout l;
  const fs::path binding = l.make_folder("app/prism");
  // Plain files take the name in both the binding folder and the first entry, so a check for mere
  // existence would stop too early; the search must go on to the second entry.
  l.dir.write_file("app/prism/_native", "not a folder");
  l.dir.write_file("first/prism/_native", "not a folder either");
  const fs::path found = l.make_folder("second/prism/_native");
  EXPECT_EQ(find_native_dir(binding, {l.dir.path() / "first", l.dir.path() / "second"}), found);
}

TEST(NativeDirSearch, TheEarliestSearchEntryWins) {
  Layout l;
  const fs::path early = l.make_folder("a/prism/_native");
  l.make_folder("b/prism/_native");
  // The binding folder and the first entry do not exist; both are skipped without an error, and
  // "a" wins over "b".
  EXPECT_EQ(find_native_dir(l.dir.path() / "nowhere",
                            {l.dir.path() / "missing", l.dir.path() / "a", l.dir.path() / "b"}),
            early);
}

TEST(NativeDirSearch, RelativeEntriesAreTakenFromTheCurrentFolder) {
  Layout l;
  l.make_folder("cwd/lib/prism/_native");
  const fs::path before = fs::current_path();
  fs::current_path(l.dir.path() / "cwd");
  const auto found = find_native_dir(l.dir.path() / "nowhere", {"lib"});
  // The current folder belongs to the whole process, so it is restored before the assertions: a
  // failing ASSERT_TRUE returns at once and would leave later tests in the wrong place.
  fs::current_path(before);
  ASSERT_TRUE(found.has_value());
  // The answer keeps the relative form of its entry, so it only leads to the folder while the
  // current folder is the one searched from.
  EXPECT_EQ(*found, fs::path("lib") / "prism" / "_native");
}

TEST(NativeDirSearch, NothingQualifiesGivesNone) {
  Layout l;
  // The temporary folder exists but holds no prism/_native, so an existing entry alone is not
  // enough.
  EXPECT_FALSE(find_native_dir(l.dir.path() / "prism", {l.dir.path(), "definitely-not-here"}).has_value());
  EXPECT_FALSE(find_native_dir(l.dir.path() / "prism", {}).has_value());
}

TEST(NativeLibrary, LoadsTheStagedLibraryAndResolvesEveryFunction) {
  const auto& dir = vt::prism::native_dir();
  ASSERT_TRUE(dir.has_value()) << "the build stages prism/_native";
  // Compares the folders themselves, so a different spelling of the same path still passes.
  EXPECT_TRUE(fs::equivalent(*dir, fs::path(VT_STAGE_DIR) / "prism" / "_native"));

  const vt::prism::NativeApi& api = vt::prism::native();
// Expanded once for each name in the function list, so a function added to that list is checked
// here without a change to this test.
#define VT_EXPECT_RESOLVED(name) EXPECT_NE(api.name, nullptr) << #name;
  VT_PRISM_NATIVE_FUNCTIONS(VT_EXPECT_RESOLVED)
#undef VT_EXPECT_RESOLVED
  EXPECT_EQ(&vt::prism::native(), &api) << "resolved once";
  EXPECT_NE(vt::prism::native_symbol("prism_testing_enable"), nullptr);
  EXPECT_EQ(vt::prism::native_symbol("prism_no_such_function"), nullptr);
}

TEST(NativeLibrary, ContextListsTheLinuxBackendsByPriority) {
  const auto& api = vt::prism::native();
  const PrismConfig config = api.prism_config_init();
  EXPECT_EQ(config.registry, nullptr);
  EXPECT_EQ(config.availability_callback, nullptr);
  EXPECT_TRUE(config.availability_auto_power_manage);
  PrismContext* ctx = api.prism_init(&config);
  ASSERT_NE(ctx, nullptr);
  ASSERT_EQ(api.prism_registry_count(ctx), 2u);
  EXPECT_EQ(api.prism_registry_id_at(ctx, 0), PRISM_BACKEND_ORCA);
  EXPECT_EQ(api.prism_registry_id_at(ctx, 1), PRISM_BACKEND_SPEECH_DISPATCHER);
  // With two backends the valid indexes are 0 and 1; one past the end answers the invalid id.
  EXPECT_EQ(api.prism_registry_id_at(ctx, 2), PRISM_BACKEND_INVALID);
  EXPECT_EQ(api.prism_registry_id(ctx, "Speech Dispatcher"), PRISM_BACKEND_SPEECH_DISPATCHER);
  // NVDA has an id constant but is not registered here. Each query answers that in its own way:
  // the invalid id, a null name, false, and a null backend.
  EXPECT_EQ(api.prism_registry_id(ctx, "NVDA"), PRISM_BACKEND_INVALID);
  EXPECT_STREQ(api.prism_registry_name(ctx, PRISM_BACKEND_ORCA), "Orca");
  EXPECT_EQ(api.prism_registry_name(ctx, PRISM_BACKEND_NVDA), nullptr);
  // A larger number means a higher priority, which is why Orca is listed at index 0.
  EXPECT_GT(api.prism_registry_priority(ctx, PRISM_BACKEND_ORCA),
            api.prism_registry_priority(ctx, PRISM_BACKEND_SPEECH_DISPATCHER));
  EXPECT_FALSE(api.prism_registry_exists(ctx, PRISM_BACKEND_NVDA));
  EXPECT_EQ(api.prism_registry_create(ctx, PRISM_BACKEND_NVDA), nullptr);
  api.prism_shutdown(ctx);
}
