// SPDX-License-Identifier: MIT
#include "core/app_errors.h"

#include <gtest/gtest.h>

#include "core/translations.h"
#include "support/temp_env.h"

using vt::AppFriendlyError;
using vt::AppSecurityError;
using vt::AppUpdateError;
using vt::Translator;

namespace {

/// The process-wide translator over a small English and Spanish catalogue.
class AppErrorsTest : public ::testing::Test {
 protected:
  // A new folder for each test, since GoogleTest builds the fixture anew; as a member it lasts
  // until after TearDown.
  vt::test::TempDir dir{"vt-locales"};

  // The entry `same_as_key` has its own key as text, which lets a test show that such an answer
  // counts as a miss. The catalogues are written before the translator is built, so they are there
  // whenever it reads them.
  void SetUp() override {
    (void)dir.write_file("en.json",
                         R"({"disk_full": "Disk full: {free} MB left", "same_as_key": "same_as_key",
                                        "app_generic_error": "Generic"})");
    (void)dir.write_file("es.json", R"({"disk_full": "Disco lleno: quedan {free} MB"})");
    Translator::Layout layout;
    layout.locales_dir = dir.path();
    Translator::replace_instance_for_testing(std::make_unique<Translator>(layout));
  }
  // Takes the translator out while its folder still exists, so the next test can't meet one that
  // points to a removed folder.
  void TearDown() override { Translator::replace_instance_for_testing(nullptr); }
};

}  // namespace

TEST_F(AppErrorsTest, DefaultsOfTheThreeTypes) {
  const AppFriendlyError plain;
  EXPECT_EQ(plain.user_message_key(), "app_generic_error");
  EXPECT_EQ(plain.fallback_message(), "An unexpected error occurred.");
  EXPECT_STREQ(plain.what(), "An unexpected error occurred.");
  EXPECT_TRUE(plain.fmt().empty());

  // A key given alone keeps the fallback text of the type; only the key changes.
  const AppUpdateError update("update_manifest_unreadable");
  EXPECT_EQ(update.user_message_key(), "update_manifest_unreadable");
  EXPECT_EQ(update.fallback_message(), "The update process failed.");
  EXPECT_TRUE(update.fmt().empty());
  EXPECT_EQ(AppSecurityError("pin_mismatch").fallback_message(), "A security check failed.");
  EXPECT_EQ(AppSecurityError().user_message_key(), "security_operation_failed");
  EXPECT_EQ(AppUpdateError().user_message_key(), "update_operation_failed");
}

TEST_F(AppErrorsTest, UserMessageComesFromTheCatalogueFormatted) {
  const AppUpdateError error("disk_full", std::string(AppUpdateError::DEFAULT_FALLBACK), {{"free", 12}});
  EXPECT_EQ(error.to_user_message(), "Disk full: 12 MB left");
  EXPECT_STREQ(error.what(), "The update process failed.");  // never the translated text
  ASSERT_TRUE(vt::set_language("es"));
  EXPECT_EQ(error.to_user_message(), "Disco lleno: quedan 12 MB");  // the language at show time
}

TEST_F(AppErrorsTest, FallbackIsUsedVerbatimWhenTheLookupAnswersWithTheKey) {
  // Arguments fill catalogue texts only. If the fallback were formatted too, this one would come
  // out as "Keep 1".
  EXPECT_EQ(AppFriendlyError("unknown_key", "Keep {braces}", {{"braces", 1}}).to_user_message(),
            "Keep {braces}");
  EXPECT_EQ(AppFriendlyError("same_as_key", "Fallback").to_user_message(), "Fallback");
}

TEST_F(AppErrorsTest, SubclassesAreCaughtAsTheBase) {
  try {
    // The default key has no entry in the catalogue, so the fallback is shown. It is the text of
    // the thrown type, which shows that catching by base reference loses nothing.
    throw AppSecurityError();
  } catch (const AppFriendlyError& e) {
    EXPECT_EQ(e.to_user_message(), "A security check failed.");
  }
  try {
    throw AppFriendlyError();
  } catch (const vt::Error& e) {
    EXPECT_STREQ(e.what(), "An unexpected error occurred.");
  }
}
