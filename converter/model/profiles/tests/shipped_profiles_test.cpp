// The shipped profile database: made from its table at build time, it loads, every profile reads
// back as its row says, the default names are set, and the list queries find what the profile
// pane's menus ask for.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "engine/video_processors.h"
#include "model/processing_options.h"
#include "model/profiles/profile_queries.h"
#include "model/profiles/profile_table.h"
#include "model/target_meta_options.h"
#include "model_runtime.h"

namespace {

// Checks the built profile database against the table it was made from, and runs real conversions
// with some of its profiles. The fixture parses the table, copies the database into a temporary
// folder and points the shared storage at the copy, so each test can hold table rows against
// stored profiles. The conversion test extends that fixture with a parameter: it takes a profile's
// target format, converts a generated clip and probes the result. The tests at the end need
// neither database nor library and cover the category list and the table parser alone.
std::string ReadText(const char* path) {
  // Binary mode hands the line ends to the parser unchanged. A file that cannot be opened gives an
  // empty text and no error here.
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The library and the outside filters are registered, so that reading a profile checks its
// compressors against those really offered, and its target format can convert.
class ShippedProfilesTest : public modeltest::ModelRuntimeTest {
 protected:
  void SetUp() override {
    temp_ = std::make_unique<zrtest::TempDir>();
    std::string error;
    // A failed assertion in SetUp keeps the test body from running, so no test works with a
    // half-read table.
    ASSERT_TRUE(ParseProfileTable(ReadText(QV_PROFILES_TABLE), table_, error)) << error;
    // The storage writes its catalog back: a copy keeps the built file as it is.
    std::filesystem::copy_file(QV_PROFILES_DB, File("QevaProfiles.ini"));
    storage_ = GetProfilesStorage();
    storage_->SetDatabasePath(File("QevaProfiles.ini").c_str());
    storage_->SetApplicationIdentity(kProfilesApplicationIdentity);
  }
  // The order matters: the fixture's own reference goes first, then the shared storage, then the
  // cached converters, all before the base class tears down the runtime they use. The temporary
  // folder goes last, when nothing needs the database copy.
  void TearDown() override {
    storage_ = nullptr;
    ReleaseProfilesStorage();
    CQVCONVConvertersCache::ReleaseInstance();
    ModelRuntimeTest::TearDown();
    temp_.reset();
  }

  std::string File(const char* name) const { return temp_->file(name); }

  // Runs a query over the full list and returns the names found. The result is a set, so these
  // tests do not depend on the order of the matches.
  std::set<std::string> Search(const char* query) {
    std::vector<SmartPtr<CQVProfProfileInfo>> infos;
    storage_->GetProfileInfos(infos);
    std::vector<int> indexes;
    SearchProfiles(infos, indexes, query);
    std::set<std::string> names;
    // SearchProfiles answers with positions in infos, so they are only valid for this very list.
    for (int i : indexes) names.insert(infos[i]->GetName().GetString());
    return names;
  }

  CQVProfTable table_;
  SmartPtr<CQVProfProfilesStorage> storage_;
  std::unique_ptr<zrtest::TempDir> temp_;
};

TEST_F(ShippedProfilesTest, EveryProfileReadsBackAsItsRowSays) {
  ASSERT_NO_THROW(storage_->Load());
  std::vector<SmartPtr<CQVProfProfileInfo>> infos;
  storage_->GetProfileInfos(infos);
  // Equal counts, together with the lookup of every row by name below, show that the database has
  // neither missing nor additional profiles; the parser refuses duplicate names.
  ASSERT_EQ(infos.size(), table_.rows.size());
  for (const CQVProfTableRow& row : table_.rows) {
    SCOPED_TRACE(row.name.GetString());
    SmartPtr<CQVProfProfile> profile = storage_->GetProfile(row.name);
    SmartPtr<CQVProfProfileInfo> info = profile->GetProfileInfo();
    EXPECT_EQ(info->GetName(), row.name);
    EXPECT_EQ(info->GetDisplayName(), row.displayName);
    EXPECT_EQ(info->GetCategory(), row.category);
    EXPECT_EQ(info->GetDescription(), row.description);
    // The getters do not return bool, so the double negation brings any nonzero value to true
    // before the comparison.
    EXPECT_EQ(!!info->GetAudioVideo(), row.audioVideo);
    EXPECT_EQ(!!info->GetAudioOnly(), row.audioOnly);
    EXPECT_EQ(!!info->GetVideoOnly(), row.videoOnly);
    EXPECT_EQ(!!info->GetAllowSizeChoice(), row.sizeChoice);
    EXPECT_EQ(info->GetAllowedStreams(), row.allowedStreams);
    SmartPtr<CQVCONVTargetFormat> format = storage_->GetProfileTargetFormat(row.name);
    EXPECT_EQ(format->GetFormatId(), row.formatId);
    // A negative quality or size means the row sets none, and the format's own value is left
    // unchecked.
    if (row.quality >= 0) EXPECT_EQ(format->GetMetaOptions()->GetQuality(), row.quality);
    if (row.size >= 0) EXPECT_EQ(format->GetMetaOptions()->GetSize(), row.size);
    // The picture settings are compared only for profiles that take video. A profile for audio
    // alone has no resize info at all, so reading its width would go through a null pointer.
    if (row.audioVideo || row.videoOnly) {
      EXPECT_EQ(!!profile->GetDeInterlaceInfo()->GetEnabled(), row.deInterlace);
      // A disabled resize counts as width 0, whatever width is stored, to match a row without a
      // resize.
      EXPECT_EQ(profile->GetResizeInfo()->GetEnabled() ? profile->GetResizeInfo()->GetCustomWidth() : 0,
                row.resizeWidth);
      if (row.frameRate > 0) EXPECT_EQ(profile->GetFrameRateInfo()->GetCustomRate(), row.frameRate);
    } else {
      EXPECT_TRUE(profile->GetResizeInfo().IsNull());
    }
  }
}

TEST_F(ShippedProfilesTest, CoversEveryDeviceAndPlainFormat) {
  std::set<LONG> formats;
  for (const CQVProfTableRow& row : table_.rows) formats.insert(row.formatId);
  // Several rows may share a format id, so the ids are gathered in a set and only their presence
  // is checked. Both ends of the range are included.
  for (LONG id = 1001; id <= 1017; ++id) EXPECT_TRUE(formats.count(id)) << id;
  for (LONG id : {0, 1, 2, 6, 8, 9, 10, 14, 15, 20, 23, 24, 25, 26}) EXPECT_TRUE(formats.count(id)) << id;
}

TEST_F(ShippedProfilesTest, DefaultNamesNameListedProfiles) {
  // Audio only, video only, then both. The first pair spells out the type that the plain braces
  // after it take.
  for (auto [audio, video] : {std::pair{1, 0}, {0, 1}, {1, 1}}) {
    CString name = storage_->GetDefaultProfileName(audio, video);
    EXPECT_FALSE(name.IsEmpty());
    EXPECT_TRUE(storage_->ProfileExists(name)) << name.GetString();
  }
  EXPECT_EQ(storage_->GetDefaultProfileName(1, 1), "iPhone H264 Ultra");
  EXPECT_EQ(storage_->GetDefaultProfileName(1, 0), "MP3");
}

TEST_F(ShippedProfilesTest, ListQueriesFindTheMenusProfiles) {
  struct Case {
    const char* query;
    std::set<std::string> names;
  };
  // A query holds words on separate lines, and a profile must match both of the first two, in
  // either order; a third is ignored. An empty first word before a second one finds nothing, while
  // a wholly empty query finds everything. Words are matched with case, so "h264" finds none of
  // the H264 profiles.
  const Case cases[] = {
      {"H264\nUltra", {"iPod Touch H264 Ultra", "iPhone H264 Ultra", "iPhone 4 H264 Ultra", "iPad H264 Ultra"}},
      {"Touch", {"iPod Touch H264 Ultra", "iPod Touch H264 High"}},
      // An excluded word drops a profile only when both texts hold it.
      {"H264\n!Ultra",
       {"iPod Touch H264 Ultra", "iPod Touch H264 High", "iPhone H264 Ultra", "iPhone H264 High",
        "iPhone 4 H264 Ultra", "iPhone 4 H264 Normal", "iPad H264 Ultra", "iPad H264 High", "Windows Phone 7 H264",
        "MP4 H264"}},
      {"Windows\n!Windows", {"SmartPhone WMV", "Zune", "ZEN WMV", "WMV", "WMV Vorn Mux"}},
      {"\nUltra", {}},
      {"h264", {}},
      {"Ultra\nH264\nignored", {"iPod Touch H264 Ultra", "iPhone H264 Ultra", "iPhone 4 H264 Ultra", "iPad H264 Ultra"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Search(c.query), c.names) << c.query;
  EXPECT_EQ(Search("").size(), table_.rows.size());

  std::vector<SmartPtr<CQVProfProfileInfo>> infos, selected;
  storage_->GetProfileInfos(infos);
  // Unlike the search words, the category is matched without case.
  SelectProfilesByCategory(infos, selected, "iphone");
  std::set<std::string> names;
  for (const auto& info : selected) names.insert(info->GetName().GetString());
  EXPECT_EQ(names, (std::set<std::string>{"iPhone H264 Ultra", "iPhone H264 High", "iPhone 4 H264 Ultra",
                                          "iPhone 4 H264 Normal"}));
  CStringArray categories;
  ListCategories(infos, categories);
  std::set<std::string> expected;
  for (const CQVProfTableRow& row : table_.rows) expected.insert(row.category.GetString());
  // The set tells spellings apart while ListCategories does not, so the counts agree only if the
  // table spells each category in one way.
  EXPECT_EQ(static_cast<size_t>(categories.GetSize()), expected.size());
}

// ---- one real conversion per profile family ----

struct Family {
  const char* profile;
  const char* container;  // a name of ffprobe's format_name list
  const char* video;      // codec names; null: no stream of the kind
  const char* audio;
};

// Each row becomes a test of its own. The profile names must stay distinct once everything but
// letters and digits is dropped, since the test names are made from them.
const Family kFamilies[] = {
    {"iPod Classic", "mp4", "mpeg4", "aac"},         {"iPhone 4 H264 Normal", "mp4", "h264", "aac"},
    {"Windows Phone 7 H264", "mp4", "h264", "aac"},  {"PSP", "mp4", "mpeg4", "aac"},
    {"Phone 3GP", "3gp", "h263", "amr_nb"},          {"ZEN AVI", "avi", "mpeg4", "mp3"},
    {"ZEN WMV", "asf", "wmv2", "wmav2"},             {"AVI", "avi", "mpeg4", "mp3"},
    {"Android Phone", "mp4", "mpeg4", "aac"},        {"BlackBerry", "mp4", "mpeg4", "aac"},
};

class ShippedProfileConversionTest : public ShippedProfilesTest, public ::testing::WithParamInterface<Family> {};

// Follows the path of a real task: fetch the profile's format, tell it what the source has, set
// the tags, settle the frame size, convert, then compare container, codecs and size with what the
// probe reports.
TEST_P(ShippedProfileConversionTest, ConvertsWithTheProfilesTargetFormat) {
  const Family& family = GetParam();
  const std::string src = Clip("av.mp4", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest");
  SmartPtr<CQVCONVTargetFormat> format;
  // Caught here so that the failure shows the exception's own message.
  try {
    format = storage_->GetProfileTargetFormat(family.profile);
  } catch (const CZRException& e) {
    FAIL() << e.GetMessage();
  }
  // The task's source has audio and video.
  format->SetSourceCapabilities(1, 1, 1);
  if (format->SupportsTags()) format->GetTags()->SetTitle(src.c_str(), "");
  CSize frame(64, 48);
  // Formats with meta options work out the frame from their size setting and the 64x48 source; the
  // others keep 64x48. The result is used for the conversion and again for the width and height
  // expected below.
  if (format->HasMetaOptions()) frame = format->GetMetaOptions()->GetFrameSize(64, 48);
  ASSERT_GT(frame.cx, 0);

  // The format id and the format's own extension make up the name, so the file ends as its
  // container expects.
  const std::string out = Out(std::string("profile_") + std::to_string(format->GetFormatId()) + "." +
                              std::string(format->GetTargetExtension()));
  ConvertWithFormat(format, src, out, frame, true, false, family.profile);
  // A fatal assertion inside a helper only leaves that helper. Without this check the test would
  // go on to probe an output that may not exist.
  if (HasFatalFailure()) return;

  std::map<std::string, std::string> p = enginetest::Probe(out);
  // The probe reports a list of container names for one file, so the expected name is searched for
  // within it.
  EXPECT_NE(std::string::npos, p["format.format_name"].find(family.container)) << p["format.format_name"];
  EXPECT_EQ(family.video, p["video.codec_name"]);
  EXPECT_EQ(std::to_string(frame.cx), p["video.width"]);
  EXPECT_EQ(std::to_string(frame.cy), p["video.height"]);
  EXPECT_EQ(family.audio, p["audio.codec_name"]);
}

INSTANTIATE_TEST_SUITE_P(Families, ShippedProfileConversionTest, ::testing::ValuesIn(kFamilies),
                         [](const ::testing::TestParamInfo<Family>& info) {
                           // Test names may not contain spaces, so only letters and digits are
                           // kept: "iPhone 4 H264 Normal" becomes "iPhone4H264Normal".
                           std::string name;
                           for (const char* c = info.param.profile; *c; ++c)
                             if (isalnum(static_cast<unsigned char>(*c))) name += *c;
                           return name;
                         });

// Spellings that differ only in case count as one category. The first spelling met is the one
// listed, and the order is that of first appearance: six infos give three categories.
TEST(ProfileQueriesTest, CategoriesAreListedOnceAsFirstSpelled) {
  std::vector<SmartPtr<CQVProfProfileInfo>> infos;
  for (const char* category : {"IPOD", "ipod", "Audio", "IPod", "audio", "Video"}) {
    SmartPtr<CQVProfProfileInfo> info(new CQVProfProfileInfo);
    info->SetCategory(category);
    infos.push_back(info);
  }
  CStringArray categories;
  ListCategories(infos, categories);
  ASSERT_EQ(categories.GetSize(), 3);
  EXPECT_EQ(categories[0], "IPOD");
  EXPECT_EQ(categories[1], "Audio");
  EXPECT_EQ(categories[2], "Video");
}

TEST(ProfileTableTest, BadLinesAreNamed) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"a\tb\tc\td\t1005\t-\t-\tav\n", "line 1: expected 9 fields"},
      {"# c\na\tb\tc\td\tx\t-\t-\tav\t-\n", "line 2: bad format id"},
      {"a\tb\tc\td\t1005\t-\t999x1\tav\t-\n", "line 1: unknown size"},
      {"a\tb\tc\td\t1005\t-\t-\tboth\t-\n", "line 1: unknown source kind 'both'"},
      {"a\tb\tc\td\t1005\t-\t-\tav\trate=0.5\n", "line 1: bad rate"},
      {"a\tb\tc\td\t1\t-\t-\tav\t-\nA\tb\tc\td\t1\t-\t-\tav\t-\n", "line 2: duplicate name"},
      {"@default\tother\tx\n", "line 1: unknown default kind"},
  };
  for (const Case& c : cases) {
    CQVProfTable table;
    std::string error;
    EXPECT_FALSE(ParseProfileTable(c.text, table, error)) << c.text;
    EXPECT_EQ(error, c.error);
  }
  CQVProfTable table;
  std::string error;
  // One row with every field filled in. The description holds a backslash and an n, which the
  // parser turns into a line break. The line ends in CR LF, and the last option must still read as
  // 3, without the CR.
  ASSERT_TRUE(ParseProfileTable("n\tc\tD\tone\\ntwo\t1005\t2\t320x240\tav,audio\tresize=320x240,rate=29.97,streams=3\r\n",
                                table, error))
      << error;
  ASSERT_EQ(table.rows.size(), 1u);
  const CQVProfTableRow& row = table.rows[0];
  EXPECT_EQ(row.description, "one\ntwo");
  EXPECT_EQ(row.size, SIZE_320x240);
  EXPECT_EQ(row.quality, 2);
  // Source kinds are separated by commas, and those not named stay off.
  EXPECT_TRUE(row.audioVideo && row.audioOnly && !row.videoOnly);
  EXPECT_EQ(row.resizeHeight, 240);
  // An exact comparison: the parser has to arrive at the same double as the literal, with no
  // rounding on the way.
  EXPECT_EQ(row.frameRate, 29.97);
  EXPECT_EQ(row.allowedStreams, 3);
}

}  // namespace
