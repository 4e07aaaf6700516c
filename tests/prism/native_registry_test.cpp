// SPDX-License-Identifier: MIT
// Custom backends registered through the library's builder calls and offered by a context.
#include <gtest/gtest.h>

#include "prism/binding.h"
#include "prism/native_library.h"

namespace {

// Registers a backend built from plain function pointers, freezes the builder into a registry and
// speaks through a context opened on it. The Recorder's address is given at registration, and
// create returns the pointer it receives as the instance, so the other callbacks cast self back to
// the Recorder and work on that one object. The steps have a fixed order: add, freeze, free the
// builder, open the context. The calls are compared only after the inner block ends, because
// dropping the backend there adds the last entry.
struct Recorder {
  std::vector<std::string> calls;
  bool supported = true;
};

// Value-initialising the table leaves callbacks that are not assigned, stop among them, as null.
// The test later sees that as supports_stop being false and stop() throwing.
PrismBackendOps speaking_ops() {
  PrismBackendOps ops{};
  ops.create = [](void* type) -> void* { return type; };
  ops.destroy = [](void* self) { static_cast<Recorder*>(self)->calls.push_back("destroy"); };
  ops.is_supported = [](void* self) { return static_cast<Recorder*>(self)->supported; };
  ops.speak = [](void* self, const char* text, bool interrupt) {
    static_cast<Recorder*>(self)->calls.push_back(std::string("speak ") + text + (interrupt ? " !" : ""));
    return PRISM_OK;
  };
  return ops;
}

}  // namespace

TEST(NativeRegistry, CustomBackendsJoinTheBuiltInOnes) {
  const auto& api = vt::prism::native();
  Recorder recorder;
  const PrismBackendOps ops = speaking_ops();
  PrismRegistryBuilder* builder = api.prism_registry_builder_new();
  ASSERT_NE(builder, nullptr);
  PrismBackendId id = 0;
  ASSERT_EQ(api.prism_registry_builder_add_backend(builder, "Echo", 500, PRISM_FEATURE_SPEAK_SSML, &ops,
                                                   &recorder, nullptr, &id),
            PRISM_OK);
  EXPECT_NE(id, PRISM_BACKEND_INVALID);
  PrismBackendId again = 0;
  EXPECT_EQ(api.prism_registry_builder_add_backend(builder, "Echo", 1, 0, &ops, &recorder, nullptr, &again),
            PRISM_ERROR_INVALID_OPERATION)
      << "one name, one backend";
  EXPECT_EQ(api.prism_registry_builder_add_backend(builder, "Orca", 1, 0, &ops, &recorder, nullptr, &again),
            PRISM_ERROR_INVALID_OPERATION)
      << "built-in names are taken";
  // The byte C3 starts a two-byte UTF-8 sequence, but the string ends right after it, so the name
  // is malformed.
  EXPECT_EQ(
      api.prism_registry_builder_add_backend(builder, "bad \xC3", 1, 0, &ops, &recorder, nullptr, &again),
      PRISM_ERROR_INVALID_UTF8);
  PrismBackendOps no_create{};
  EXPECT_EQ(
      api.prism_registry_builder_add_backend(builder, "Empty", 1, 0, &no_create, nullptr, nullptr, &again),
      PRISM_ERROR_INVALID_PARAM);

  auto registry = std::make_shared<vt::prism::Registry>(api.prism_registry_freeze(builder));
  ASSERT_NE(registry->ptr(), nullptr);
  EXPECT_EQ(api.prism_registry_freeze(builder), nullptr) << "a builder freezes once";
  EXPECT_EQ(api.prism_registry_builder_add_backend(builder, "Late", 1, 0, &ops, &recorder, nullptr, &again),
            PRISM_ERROR_INVALID_OPERATION);
  api.prism_registry_builder_free(builder);

  {
    vt::prism::Context context({.registry = registry});
    registry->close();  // the context keeps its own reference
    // Echo and two built-in backends; the refused registrations above added nothing.
    EXPECT_EQ(context.backends_count(), 3u);
    const auto echo = context.id_of("Echo");
    EXPECT_EQ(echo.value(), id);
    EXPECT_EQ(context.id_of(0), echo) << "highest priority first";
    auto backend = context.create_best();
    EXPECT_EQ(backend->name(), "Echo");
    backend->speak("custom", true);
    const auto features = backend->features();
    EXPECT_TRUE(features.is_supported_at_runtime);
    EXPECT_TRUE(features.supports_speak);
    EXPECT_TRUE(features.supports_speak_ssml) << "declared bits are kept";
    EXPECT_FALSE(features.supports_stop);
    EXPECT_THROW(backend->stop(), vt::prism::PrismNotImplementedError);
  }
  // The " !" comes from interrupt being true, and the refused stop() left no entry.
  EXPECT_EQ(recorder.calls, (std::vector<std::string>{"speak custom !", "destroy"}));
}
