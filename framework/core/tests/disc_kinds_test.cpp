/*
 * Checks the two lookup tables indexed by disc kind, file patterns and display names, for kinds 0
 * to 3, and the DVD path constants against their literal texts.
 */
#include "core/disc_kinds.h"

#include <gtest/gtest.h>

#include "core/exception.h"

namespace {

TEST(DiscKindsTest, Tables) {
  struct Case {
    int kind;
    const char* pattern;
    const char* name;
  } cases[] = {{0, "", ""},
               {1, "MPEGAV\\*.dat", "Video CD"},
               {2, "VIDEO_TS\\VIDEO_TS.IFO", "DVD Video"},
               {3, "*.cda", "Audio CD"}};
  for (const auto& c : cases) {
    EXPECT_STREQ(GetDiscKindPatterns().GetString(c.kind), c.pattern);
    EXPECT_STREQ(GetDiscKindNames().GetString(c.kind), c.name);
  }
}

TEST(DiscKindsTest, UnknownKindThrows) {
  // Both tables must refuse 4, the first kind past the end; reaching ADD_FAILURE means the lookup
  // returned instead of throwing.
  for (const CZRStringDepository* table : {&GetDiscKindPatterns(), &GetDiscKindNames()}) {
    try {
      table->GetString(4);
      ADD_FAILURE() << "no exception";
    } catch (const CZRInvalidArgumentException& e) {
      EXPECT_STREQ(e.GetMessage(), "Invalid argument specified");
    }
  }
}

TEST(DiscKindsTest, DvdNames) {
  // The path is the folder and the file name below joined by a backslash, so the three have to
  // change together.
  EXPECT_STREQ(ZR_DVD_VIDEO_TS_IFO_PATH, "VIDEO_TS\\VIDEO_TS.IFO");
  EXPECT_STREQ(ZR_DVD_VIDEO_TS_FOLDER, "VIDEO_TS");
  EXPECT_STREQ(ZR_DVD_VIDEO_TS_IFO, "VIDEO_TS.IFO");
}

}  // namespace
