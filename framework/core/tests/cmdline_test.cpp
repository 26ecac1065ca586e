#include "core/cmdline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

void Walk(CZRCmdLineInfo& info, std::vector<const char*> args) {
  args.insert(args.begin(), "qvconv");
  ParseCommandLineArguments(info, int(args.size()), args.data());
}

TEST(CmdLineTest, SwitchesInAnyCase) {
  for (const char* form : {"-Debug", "/DEBUG", "-debug", "/dEbUg"}) {
    CZRCmdLineInfo info;
    Walk(info, {form});
    for (const char* query : {"debug", "DEBUG", "Debug"}) {
      EXPECT_TRUE(info.HasSwitch(query)) << form << " " << query;
      EXPECT_STREQ(info.GetSwitchValue(query), "") << form;
    }
    EXPECT_FALSE(info.HasSwitch("other"));
  }
}

TEST(CmdLineTest, ValuesAndPlainArguments) {
  CZRCmdLineInfo info;
  Walk(info, {"first.avi", "-out", "a", "b"});
  EXPECT_STREQ(info.GetSwitchValue("OUT"), "b");  // each later value replaces the earlier
  ASSERT_EQ(info.GetPlainArguments().GetSize(), 1);
  EXPECT_STREQ(info.GetPlainArguments()[0], "first.avi");
  EXPECT_STREQ(info.GetSwitchValue("missing"), "");
}

TEST(CmdLineTest, Extensions) {
  CZRCmdLineInfo info;
  Walk(info, {"-x", ":Opt", "v"});
  EXPECT_TRUE(info.HasSwitch("x"));
  EXPECT_STREQ(info.GetSwitchValue("x"), "");
  EXPECT_TRUE(info.HasSwitch("x:opt"));
  EXPECT_STREQ(info.GetSwitchValue("X:OPT"), "v");

  CZRCmdLineInfo noValue;
  Walk(noValue, {"-x", ":Opt"});
  EXPECT_FALSE(noValue.HasSwitch("x:opt"));

  CZRCmdLineInfo noSwitch;
  Walk(noSwitch, {":Opt", "v"});
  EXPECT_EQ(noSwitch.GetPlainArguments().GetSize(), 1);
  EXPECT_FALSE(noSwitch.HasSwitch(":opt"));
}

TEST(CmdLineTest, LoneMarksAndRepeats) {
  CZRCmdLineInfo info;
  Walk(info, {"-", "/", "-:y", "1", "-y", "-z", "2", "-Z"});
  EXPECT_TRUE(info.HasSwitch("y"));
  // "-:y" is the switch y (the switch mark wins, then the extension mark is removed), given
  // again later: its value is reset.
  EXPECT_STREQ(info.GetSwitchValue("y"), "");
  EXPECT_TRUE(info.HasSwitch("z"));
  EXPECT_STREQ(info.GetSwitchValue("z"), "");
  EXPECT_FALSE(info.HasSwitch(""));
  EXPECT_EQ(info.GetPlainArguments().GetSize(), 0);
}

TEST(CmdLineTest, DirectParseParamAndEmptyValues) {
  CZRCmdLineInfo info;
  info.ParseParam("", FALSE, FALSE, FALSE);
  info.ParseParam("Mode", TRUE, FALSE, FALSE);
  info.ParseParam("", FALSE, FALSE, FALSE);  // ignored
  info.ParseParam("fast", FALSE, FALSE, TRUE);
  EXPECT_STREQ(info.GetSwitchValue("mode"), "fast");
  EXPECT_EQ(info.GetPlainArguments().GetSize(), 0);
}

TEST(CmdLineTest, OwnProcessArguments) {
  // The walk over this process's arguments agrees with one over the arguments main received.
  std::vector<std::string> args = ::testing::internal::GetArgvs();
  std::vector<const char*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());
  CZRCmdLineInfo expected;
  ParseCommandLineArguments(expected, int(argv.size()), argv.data());
  CZRCmdLineInfo info;
  ParseCommandLineArguments(info);
  ASSERT_EQ(info.GetPlainArguments().GetSize(), expected.GetPlainArguments().GetSize());
  for (INT_PTR i = 0; i < expected.GetPlainArguments().GetSize(); ++i)
    EXPECT_STREQ(info.GetPlainArguments()[i], expected.GetPlainArguments()[i]);
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i].empty() || (args[i][0] != '-' && args[i][0] != '/')) continue;
    std::string name = args[i].substr(1);
    if (!name.empty() && name[0] == ':') name.erase(0, 1);
    if (name.empty()) continue;
    EXPECT_TRUE(info.HasSwitch(name.c_str())) << name;
    EXPECT_STREQ(info.GetSwitchValue(name.c_str()), expected.GetSwitchValue(name.c_str()));
  }
}

}  // namespace
