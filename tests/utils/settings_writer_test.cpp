// SPDX-License-Identifier: MIT
// The ordered settings writer: values stored off the caller's thread, in the order handed over,
// those that wait while a rewrite is under way stored together with their last values, nothing
// lost at its end or where no thread can be started, and a failed rewrite holding no flush.
#include "utils/settings_writer.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <thread>

#include "base/thread_starts.h"
#include "support/held_flock.h"
#include "support/rewrite_watch.h"
#include "support/temp_env.h"

namespace {

using namespace std::chrono_literals;

class SettingsWriterTest : public ::testing::Test {
 protected:
  vt::test::TempAppData app_;
  vt::test::RewriteWatch watch_;
  std::shared_ptr<vt::RegistryConfig> config_ = std::make_shared<vt::RegistryConfig>(
      "Vellumtide",
      vt::platform::RegistryStore(vt::platform::RegistryStore::default_folder(), watch_.hook()));

  static vt::RegistryWrites volume(int value, std::optional<int> seek = std::nullopt) {
    vt::RegistryWrites writes;
    (void)writes.number("PlayerVolume", value);
    if (seek) (void)writes.number("PlayerSeekShort", *seek);
    return writes;
  }
};

TEST_F(SettingsWriterTest, ValuesAreStoredOffTheCallersThreadInOrderTheLastOneWinning) {
  vt::SettingsWriter writer(config_);
  watch_.park_next();
  writer.write(volume(10));
  ASSERT_TRUE(watch_.wait_parked()) << "the first rewrite never began";
  // While it waits for the disk, three more changes come: they are stored after it, together,
  // each name with its last value.
  writer.write(volume(20, 5));
  writer.write(volume(30));
  writer.write(volume(40));
  EXPECT_EQ(config_->ReadInt("PlayerVolume"), 0) << "nothing is stored before the disk lets it";
  watch_.release();
  ASSERT_TRUE(writer.flush(10s));
  EXPECT_EQ(config_->ReadInt("PlayerVolume"), 40);
  EXPECT_EQ(config_->ReadInt("PlayerSeekShort"), 5);
  EXPECT_EQ(watch_.renames(), 2);
  for (const std::thread::id thread : watch_.threads()) EXPECT_NE(thread, std::this_thread::get_id());
}

TEST_F(SettingsWriterTest, WhatWasHandedOverIsStoredWhenTheWriterGoesAndWhereNoThreadStarts) {
  {
    vt::SettingsWriter writer(config_);
    writer.write(volume(55));
  }
  EXPECT_EQ(config_->ReadInt("PlayerVolume"), 55) << "the writer's end stores what it was given";

  vt::SettingsWriter writer(config_);
  vt::refuse_thread_starts_for_testing(true);
  writer.write(volume(66));
  vt::refuse_thread_starts_for_testing(false);
  EXPECT_EQ(config_->ReadInt("PlayerVolume"), 66) << "stored at once rather than never";
  EXPECT_TRUE(writer.flush(0ms));
}

TEST_F(SettingsWriterTest, AFailedRewriteDoesNotHoldTheFlush) {
  vt::SettingsWriter failing(std::make_shared<vt::RegistryConfig>(
      "Vellumtide", vt::platform::RegistryStore(vt::platform::RegistryStore::default_folder(),
                                                [](vt::platform::WriteStep) { return false; })));
  failing.write(volume(70));
  EXPECT_TRUE(failing.flush(10s));
  EXPECT_EQ(config_->ReadInt("PlayerVolume"), 0);
}

TEST_F(SettingsWriterTest,
       AValueWaitingForAnotherProcesssLockReadsBackAtOnceAndIsOnDiskBeforeTheFlushReturns) {
  ASSERT_TRUE(config_->WriteInt("PlayerVolume", 40));
  vt::test::HeldFlock held(config_->store().lock_file(vt::platform::RegistryHive::CurrentUser));
  ASSERT_TRUE(held.ok()) << held.error();
  vt::SettingsWriter writer(config_);
  writer.write(volume(50));
  ASSERT_TRUE(held.returns_while_held([&] { EXPECT_TRUE(writer.wait_readable(10s)); }))
      << "waiting for what reads back waited for the lock";
  EXPECT_EQ(config_->ReadInt("PlayerVolume"), 50);
  EXPECT_FALSE(writer.flush(0ms)) << "the flush is for the disk, which has not got it";
  held.release();
  ASSERT_TRUE(writer.flush(10s));
  const vt::platform::RegistryStore fresh(config_->store().folder());
  EXPECT_EQ(
      fresh.query_value(vt::platform::RegistryHive::CurrentUser, config_->subkey(), "PlayerVolume")->number,
      50U);
}

}  // namespace
