// SPDX-License-Identifier: MIT
// What the Account section says about sign-in's OAuth client, for each source and state.
#include "ui/settings/sections.h"

#include <gtest/gtest.h>

#include "core/translations.h"

using vt::_;
using vt::services::ClientConfigSource;
using vt::services::ClientConfigStatus;

TEST(SignInClientText, NamesTheSourceInUseAndSaysWhatToDoWhenNoneWorks) {
  struct Case {
    ClientConfigSource source;
    bool usable;
    const char* key;
  };
  const Case cases[] = {
      {ClientConfigSource::LocalFile, true, "settings_sign_in_client_file"},
      {ClientConfigSource::LocalFile, false, "settings_sign_in_client_file_unusable"},
      {ClientConfigSource::Server, true, "settings_sign_in_client_server"},
      {ClientConfigSource::Server, false, "settings_sign_in_client_missing"},
  };
  for (const Case& c : cases) {
    ClientConfigStatus status;
    status.source = c.source;
    status.usable = c.usable;
    status.file = "/home/ada/.config/Vellumtide/client_secret.json";
    const std::string text = vt::ui::sign_in_client_text(status);
    EXPECT_EQ(text, _(c.key, {{"path", status.file.string()}, {"folder", "/home/ada/.config/Vellumtide"}}));
    // The file's place is always named: it is what the user must know to act.
    EXPECT_NE(text.find("/home/ada/.config/Vellumtide"), std::string::npos) << c.key;
    EXPECT_EQ(text.find('{'), std::string::npos) << "a placeholder left unfilled: " << text;
  }
}
