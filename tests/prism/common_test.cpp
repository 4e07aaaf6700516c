// SPDX-License-Identifier: MIT
#include "prism/common.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <thread>

#include "prism/native/prism.h"
#include "prism/native_library.h"

using vt::prism::BackendFeatures;
using vt::prism::BackendId;
using vt::prism::PrismErrorKind;

// Checks conversions and error mapping without creating a context: integers to backend
// identifiers, error codes to exception classes, and feature masks to named flags. A custom
// identifier stays recorded once it has been converted, so the identifier tests use different
// values and expect the listed members to remain 21 whatever ran before. The error tests go
// through check_error, either with the native library's own text or with a lookup function
// supplied by the test, and compare the class, the code and the text. The mask tests convert in
// both directions, so a flag at the wrong position shows up.
TEST(BackendIdTest, NamedMembersKeepTheLibraryValues) {
  EXPECT_EQ(BackendId::from_value(0), BackendId::INVALID);
  EXPECT_EQ(BackendId::from_value(9929339615643966038ULL), BackendId::NVDA);
  EXPECT_EQ(BackendId::NVDA.name(), "NVDA");
  EXPECT_EQ(BackendId::ORCA, 0x10aa1fc05a17f96cULL);
  EXPECT_EQ(BackendId::SPEECH_DISPATCHER.value(), 16417582814105037822ULL);
  EXPECT_EQ(BackendId::SPIEL.value(), 0x478b44f14ad3d89cULL);

  const auto members = BackendId::members();
  ASSERT_EQ(members.size(), 21u);
  EXPECT_EQ(members.front(), BackendId::INVALID);
  EXPECT_EQ(members[4], BackendId::SPEECH_DISPATCHER);
  EXPECT_EQ(members.back(), BackendId::SPIEL);
  // A set keeps one copy of equal values, so a final size of 21 proves that no two members share a
  // value.
  std::set<std::uint64_t> values;
  for (BackendId id : members) {
    values.insert(id.value());
    EXPECT_FALSE(id.is_custom()) << id.name();
    EXPECT_EQ(BackendId::by_name(id.name()), id);
  }
  EXPECT_EQ(values.size(), 21u);
}

TEST(BackendIdTest, CustomIdentifiersAreMadeOnceAndNeverListed) {
  const BackendId first = BackendId::from_value(0x1234);
  const BackendId again = BackendId::from_signed(0x1234);
  EXPECT_EQ(first, again);
  // The name always has sixteen hexadecimal digits, so 0x1234 is padded with twelve zeros.
  EXPECT_EQ(first.name(), "CUSTOM_0x0000000000001234");
  EXPECT_EQ(first.value(), 0x1234u);
  EXPECT_TRUE(first.is_custom());
  EXPECT_EQ(first.name().data(), again.name().data()) << "one recorded identifier, not two equal ones";
  EXPECT_EQ(BackendId::by_name("CUSTOM_0x0000000000001234"), first);
  // by_name finds a custom identifier once it has been made, but members() still lists only the
  // named ones.
  EXPECT_EQ(BackendId::members().size(), 21u);

  const BackendId top = BackendId::from_value(std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(top.name(), "CUSTOM_0xffffffffffffffff");
}

TEST(BackendIdTest, ThreadsConvertingOneNewValueGetOneIdentifier) {
  // No other test in this file uses this value, so the threads compete for its first conversion
  // and not for the lookup of a recorded one.
  constexpr std::uint64_t value = 0xabcdef0012345ULL;
  std::vector<const char*> names(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // `i` is captured by value because the loop changes it while threads are starting. Each thread
    // writes its own element of `names`, so no lock is needed, and the joins come before the first
    // read.
    threads.emplace_back([&, i] { names[i] = BackendId::from_value(value).name().data(); });
  }
  for (auto& t : threads) t.join();
  // EXPECT_EQ on two `const char*` compares addresses, so equal text in separate storage would
  // fail.
  for (const char* name : names) EXPECT_EQ(name, names.front());
}

TEST(BackendIdTest, NegativeValuesAreRefusedAndNothingIsRecorded) {
  try {
    (void)BackendId::from_signed(-5);
    FAIL() << "a negative id converted";
  } catch (const vt::Error& e) {
    EXPECT_EQ(e.kind(), vt::ErrorKind::InvalidValue);
  }
  // Wrapped to 64 unsigned bits, -5 is 0xfffffffffffffffb. Looking up that name shows that the
  // refused value was not recorded under its unsigned form.
  EXPECT_FALSE(BackendId::by_name("CUSTOM_0xfffffffffffffffb").has_value());
}

TEST(PrismErrorTest, TextIsTheMessageOrTheCode) {
  EXPECT_STREQ(vt::prism::PrismError(7).what(), "Prism Error Code: 7");
  EXPECT_FALSE(vt::prism::PrismError(7).message().has_value());
  // An empty message and a missing one both display the code, but message() keeps them apart: one
  // holds an empty string, the other holds nothing.
  const vt::prism::PrismError empty(9, std::string());
  EXPECT_STREQ(empty.what(), "Prism Error Code: 9");
  ASSERT_TRUE(empty.message().has_value());
  EXPECT_EQ(*empty.message(), "");
  EXPECT_STREQ(vt::prism::PrismError(9, "broken").what(), "broken");
  EXPECT_EQ(vt::prism::PrismError(9).doc(), "Base class for all Prism-related errors.");
  EXPECT_EQ(vt::prism::PrismSpeakError(6).doc(), "PRISM_ERROR_SPEAK_FAILURE");
}

TEST(PrismErrorTest, GeneralKindsNestAsDeclared) {
  const vt::prism::PrismNotImplementedError not_implemented(3);
  EXPECT_TRUE(not_implemented.is_a(PrismErrorKind::NotImplemented));
  // is_a also answers for the enclosing kinds, so NotImplemented counts as Runtime as well.
  EXPECT_TRUE(not_implemented.is_a(PrismErrorKind::Runtime));
  EXPECT_FALSE(not_implemented.is_a(PrismErrorKind::InvalidValue));
  EXPECT_TRUE(vt::prism::PrismInvalidUtf8Error(13).is_a(PrismErrorKind::InvalidValue));
  EXPECT_TRUE(vt::prism::PrismRangeError(8).is_a(PrismErrorKind::Lookup));
  EXPECT_FALSE(vt::prism::PrismVoiceNotFoundError(5).is_a(PrismErrorKind::Index));
  EXPECT_FALSE(vt::prism::PrismSpeakError(6).is_a(PrismErrorKind::Runtime));
  EXPECT_FALSE(vt::prism::PrismMemoryError(7).is_a(PrismErrorKind::Runtime));
  // Asking for None is false even for an error that belongs to none of the general kinds.
  EXPECT_FALSE(vt::prism::PrismNotSpeakingError(10).is_a(PrismErrorKind::None));
}

TEST(CheckErrorTest, SuccessAsksTheLibraryNothing) {
  int asked = 0;
  // Code 0 returns before the text lookup, which the counter would reveal.
  vt::prism::check_error(0, [&](int) {
    ++asked;
    return "x";
  });
  EXPECT_EQ(asked, 0);
  EXPECT_NO_THROW(vt::prism::check_error(0));
}

TEST(CheckErrorTest, EveryNativeCodeRaisesItsClassWithTheLibraryText) {
  const auto& api = vt::prism::native();
  const auto rows = vt::prism::error_map();
  ASSERT_EQ(rows.size(), 20u);
  // Collects the codes so that the size check after the loop can show that each of the 20 rows has
  // its own.
  std::set<int> codes;
  for (const auto& row : rows) {
    codes.insert(row.code);
    try {
      vt::prism::check_error(row.code);
      ADD_FAILURE() << row.class_name << " did not raise";
    } catch (const vt::prism::PrismError& e) {
      // The handler catches the base class, so the name of the exception in flight is what proves
      // which concrete class was thrown. It has to be read inside the handler, while that
      // exception is still current.
      EXPECT_EQ(vt::current_exception_type_name(), "vt::prism::" + std::string(row.class_name));
      EXPECT_EQ(e.code(), row.code);
      EXPECT_EQ(e.message(), std::string(api.prism_error_string(static_cast<::PrismError>(row.code))));
      EXPECT_STREQ(e.what(), api.prism_error_string(static_cast<::PrismError>(row.code)));
      // "PRISM_ERROR_" is 12 characters long.
      EXPECT_EQ(e.doc().substr(0, 12), "PRISM_ERROR_");
    }
  }
  EXPECT_EQ(codes.size(), 20u);
  EXPECT_EQ(vt::prism::find_error_row(PRISM_ERROR_SPEAK_FAILURE)->class_name, "PrismSpeakError");
}

TEST(CheckErrorTest, SpeakFailureIsAlsoAnIoErrorAndNotSpeakingIsOnlyAPrismError) {
  try {
    vt::prism::check_error(PRISM_ERROR_SPEAK_FAILURE);
    FAIL();
  } catch (const vt::prism::PrismSpeakError& e) {
    EXPECT_TRUE(e.is_a(PrismErrorKind::Io));
    EXPECT_EQ(e.kind(), vt::ErrorKind::Io);
  }
  try {
    vt::prism::check_error(PRISM_ERROR_NOT_SPEAKING);
    FAIL();
  } catch (const vt::prism::PrismNotSpeakingError& e) {
    for (auto kind : {PrismErrorKind::Runtime, PrismErrorKind::InvalidValue, PrismErrorKind::Io,
                      PrismErrorKind::Lookup, PrismErrorKind::OutOfMemory}) {
      EXPECT_FALSE(e.is_a(kind));
    }
  }
}

TEST(CheckErrorTest, CodesWithoutARowRaiseUnknownWithTheLibraryText) {
  try {
    // 4242 has no row in the map, so the fallback class is raised, still carrying the original
    // code.
    vt::prism::check_error(4242);
    FAIL();
  } catch (const vt::prism::PrismUnknownError& e) {
    EXPECT_EQ(e.code(), 4242);
    EXPECT_EQ(e.message(),
              std::string(vt::prism::native().prism_error_string(static_cast<::PrismError>(4242))));
  }
}

TEST(CheckErrorTest, EmptyOrMissingTextShowsTheCodeAndBadUtf8IsADecodingError) {
  try {
    vt::prism::check_error(PRISM_ERROR_INTERNAL, [](int) -> const char* { return nullptr; });
    FAIL();
  } catch (const vt::prism::PrismInternalError& e) {
    EXPECT_STREQ(e.what(), "Prism Error Code: 9");
  }
  try {
    // 0xC3 opens a two-byte UTF-8 sequence and the string ends right after it, so the text cannot
    // be decoded.
    vt::prism::check_error(PRISM_ERROR_INTERNAL, [](int) { return "caf\xC3"; });
    FAIL();
  } catch (const vt::prism::PrismError&) {
    // The PrismError handler comes first, so a mapped error ends here and fails the test instead
    // of being tried against the next handler.
    FAIL() << "malformed text must not pass as the mapped error";
  } catch (const vt::Error& e) {
    EXPECT_EQ(e.kind(), vt::ErrorKind::InvalidValue);
  }
}

TEST(BackendFeaturesTest, MasksRoundTrip) {
  EXPECT_EQ(BackendFeatures::from_bits(0), BackendFeatures{});
  EXPECT_EQ(BackendFeatures::from_bits(2), BackendFeatures{}) << "bit 1 has no field";
  EXPECT_EQ(BackendFeatures::from_bits(1ULL << 29), BackendFeatures{});

  // 5 is binary 101: bit 0 is run-time support and bit 2 is speak.
  const BackendFeatures five = BackendFeatures::from_bits(5);
  EXPECT_EQ(five, (BackendFeatures{.is_supported_at_runtime = true, .supports_speak = true}));
  EXPECT_EQ(five.to_bits(), 5u);

  BackendFeatures all;
  // Sets each flag through its member pointer, so a newly added field is included without a change
  // here, but the expected mask and the count below must then follow.
  for (const auto& field : BackendFeatures::fields()) all.*field.member = true;
  // Bits 0 to 28 without bit 1 make 28 bits, which matches the number of fields.
  EXPECT_EQ(all.to_bits(), 0x1FFFFFFDu);
  EXPECT_EQ(BackendFeatures::from_bits(~0ULL), all);
  EXPECT_EQ(BackendFeatures::fields().size(), 28u);

  // 0x12345678 has only known bits and comes back unchanged, while the value with all 64 bits set
  // shrinks to 0x1FFFFFFD.
  for (std::uint64_t mask : {0x0ULL, 0x5ULL, 0x12345678ULL, 0xFFFFFFFFFFFFFFFFULL, 0x1FFFFFFDULL}) {
    EXPECT_EQ(BackendFeatures::from_bits(mask).to_bits(), mask & vt::prism::BACKEND_FEATURE_MASK);
  }
  // The native library's bit constants name the same positions.
  EXPECT_EQ(BackendFeatures::from_bits(PRISM_FEATURE_STOP).supports_stop, true);
  EXPECT_EQ(BackendFeatures::from_bits(PRISM_FEATURE_SPEAK_TO_MEMORY_SSML).supports_speak_to_memory_ssml,
            true);
}
