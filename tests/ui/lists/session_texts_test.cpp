// SPDX-License-Identifier: MIT
// What the Sessions list shows of a session: its name, what was playing and when it was saved.
#include "ui/lists/session_texts.h"

#include <gtest/gtest.h>

#include "core/translations.h"

namespace {

using vt::Record;

// Feeds stored session records to the text functions of the Sessions list and compares what comes
// back. The functions take a Record and return the text to show, so no window is needed. A time
// that parses is rewritten, with a missing minute or time of day filled in as zero, and one that
// does not parse comes back unchanged. The not-applicable text is kept for values that are missing
// altogether.
TEST(SessionTexts, TheSavedTimeIsShownToTheMinuteAsWritten) {
  const struct {
    Record stored;
    std::string shown;
  } cases[] = {
      {"2025-03-01T14:05:09.123456", "2025-03-01 14:05"},
      {"2025-03-01T14:05:59.999999", "2025-03-01 14:05"},  // cut, never rounded
      {"2025-03-01T14:05:00+02:00", "2025-03-01 14:05"},   // the zone is not applied
      {"2025-03-01T14:05:00Z", "2025-03-01 14:05"},
      {"2025-03-01 14:05", "2025-03-01 14:05"},
      {"2025-03-01T14", "2025-03-01 14:00"},
      {"20250301T140509", "2025-03-01 14:05"},
      {"2025-03-01", "2025-03-01 00:00"},
      {"20250301", "2025-03-01 00:00"},
      {"yesterday", "yesterday"},
      {"2025-02-30T10:00:00", "2025-02-30T10:00:00"},  // no such day
      {"2025-03-01T25:00", "2025-03-01T25:00"},
      {"2025-03-01T14:05:09 trailing", "2025-03-01T14:05:09 trailing"},
      {"2025-0301", "2025-0301"},
      {1700000000, "1700000000"},  // an imported backup may hold anything
  };
  for (const auto& c : cases) EXPECT_EQ(vt::ui::session_time_text(c.stored), c.shown) << c.stored.dump();
  // A null, an empty string and a default-made Record all mean that no time was saved, so none of
  // them may show up as a blank cell.
  for (const Record& none : {Record(nullptr), Record(""), Record()}) {
    EXPECT_EQ(vt::ui::session_time_text(none), vt::_("not_applicable"));
  }
}

TEST(SessionTexts, NameAndTrackFallBackOnlyWhenAbsent) {
  const Record session{{"name", "Tom &amp; Jerry"},
                       {"payload", Record{{"current", Record{{"title", "Song &lt;live&gt;"}}}}}};
  EXPECT_EQ(vt::ui::session_name_text(session), "Tom & Jerry");
  EXPECT_EQ(vt::ui::session_track_text(session), "Song <live>");
  // An empty name or title that is present is shown as it is; the fallback depends on the field
  // being absent, not on its text being empty.
  const Record empty_title{{"name", ""}, {"payload", Record{{"current", Record{{"title", ""}}}}}};
  EXPECT_EQ(vt::ui::session_name_text(empty_title), "");
  EXPECT_EQ(vt::ui::session_track_text(empty_title), "");
  // The chain payload, current, title is broken at a different link each time, the last time by a
  // payload that is a string and not an object. None of the four has a name either, so both texts
  // fall back.
  for (const Record& nothing_played :
       {Record::object(), Record{{"payload", Record::object()}},
        Record{{"payload", Record{{"current", Record::object()}}}}, Record{{"payload", "not a snapshot"}}}) {
    EXPECT_EQ(vt::ui::session_track_text(nothing_played), vt::_("not_applicable")) << nothing_played.dump();
    EXPECT_EQ(vt::ui::session_name_text(nothing_played), vt::_("not_applicable"));
  }
}

}  // namespace
