/*
 * Checks how command-line arguments are sorted into switches, switch values and plain arguments.
 * Most tests pass a literal argument list through Walk and query the resulting CZRCmdLineInfo; one
 * calls ParseParam directly. The last test starts a second process with known arguments, which
 * parses its own command line and prints the result for the parent to compare line by line.
 */
#include "core/cmdline.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "child_process.h"
#include "zr_test.h"

namespace {

void Walk(CZRCmdLineInfo& info, std::vector<const char*> args) {
  // Entry 0 stands for the program name, which the parser skips: it turns up in no plain list
  // below.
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
  // "first.avi" is plain because no switch comes before it, while "a" and "b" both go to "-out"
  // and leave the plain list alone.
  Walk(info, {"first.avi", "-out", "a", "b"});
  EXPECT_STREQ(info.GetSwitchValue("OUT"), "b");  // each later value replaces the earlier
  ASSERT_EQ(info.GetPlainArguments().GetSize(), 1);
  EXPECT_STREQ(info.GetPlainArguments()[0], "first.avi");
  EXPECT_STREQ(info.GetSwitchValue("missing"), "");
}

TEST(CmdLineTest, Extensions) {
  CZRCmdLineInfo info;
  // The extension joins the switch before it into a second switch, "x:opt". That one takes "v",
  // and "x" itself stays without a value.
  Walk(info, {"-x", ":Opt", "v"});
  EXPECT_TRUE(info.HasSwitch("x"));
  EXPECT_STREQ(info.GetSwitchValue("x"), "");
  EXPECT_TRUE(info.HasSwitch("x:opt"));
  EXPECT_STREQ(info.GetSwitchValue("X:OPT"), "v");

  CZRCmdLineInfo noValue;
  // An extension that ends the line with no value after it is not recorded.
  Walk(noValue, {"-x", ":Opt"});
  EXPECT_FALSE(noValue.HasSwitch("x:opt"));

  CZRCmdLineInfo noSwitch;
  Walk(noSwitch, {":Opt", "v"});
  EXPECT_EQ(noSwitch.GetPlainArguments().GetSize(), 1);
  EXPECT_FALSE(noSwitch.HasSwitch(":opt"));
}

TEST(CmdLineTest, LoneMarksAndRepeats) {
  CZRCmdLineInfo info;
  // The two lone marks add neither a switch with an empty name nor a plain argument. "-Z" is the
  // same switch as "-z", so giving it again clears the "2".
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
  // An empty parameter does not use up the waiting switch, so "fast" still becomes the value of
  // "Mode".
  info.ParseParam("", FALSE, FALSE, FALSE);  // ignored
  info.ParseParam("fast", FALSE, FALSE, TRUE);
  EXPECT_STREQ(info.GetSwitchValue("mode"), "fast");
  EXPECT_EQ(info.GetPlainArguments().GetSize(), 0);
}

// A slash starts a switch and every absolute path: only what can be nothing but a switch is one.
TEST(CmdLineTest, AbsolutePathsAreArgumentsNotSwitches) {
  zrtest::TempDir dir;
  const std::string folder = dir.path();
  const std::string clip = dir.file("clip.avi");
  // The temporary stream closes at the end of the statement, leaving a file that exists while the
  // cases run.
  std::ofstream(clip) << "x";
  struct Case {
    std::vector<std::string> args;
    // The names must be in lower case, because the check at the end of the loop looks up
    // lower-cased arguments here.
    std::map<std::string, std::string> switches;  // every switch with its value
    std::vector<std::string> plain;
  };
  const Case cases[] = {
      {{"-logfolder", "/home/u/logs"}, {{"logfolder", "/home/u/logs"}}, {}},  // need not exist
      {{"/LogFolder", folder}, {{"logfolder", folder}}, {}},
      {{clip, "/logging"}, {{"logging", ""}}, {clip}},
      {{"/dev", "-logfolder", "/dev"}, {{"logfolder", "/dev"}}, {"/dev"}},  // one slash, but it exists
      {{"/logflags", "7", "/logging"}, {{"logflags", "7"}, {"logging", ""}}, {}},
      {{"/x", ":Opt", "/a/b"}, {{"x", ""}, {"x:opt", "/a/b"}}, {}},
      {{"/:y", "1"}, {{"y", "1"}}, {}},
      {{"/a/b:c"}, {}, {"/a/b:c"}},
      {{"/", "/logging/"}, {}, {"/logging/"}},  // a lone mark is ignored; a second slash makes a path
      {{"-logfolder", folder + "/", "-x", "//"}, {{"logfolder", folder + "/"}, {"x", "//"}}, {}},
  };
  for (const Case& c : cases) {
    // These pointers refer to the strings in c.args, which outlive the walk.
    std::vector<const char*> args;
    std::string shown;
    for (const std::string& a : c.args) {
      args.push_back(a.c_str());
      shown += a + " ";
    }
    CZRCmdLineInfo info;
    Walk(info, args);
    for (const auto& [name, value] : c.switches) {
      EXPECT_TRUE(info.HasSwitch(name.c_str())) << shown << name;
      EXPECT_STREQ(info.GetSwitchValue(name.c_str()), value.c_str()) << shown << name;
    }
    std::vector<std::string> plain;
    for (INT_PTR i = 0; i < info.GetPlainArguments().GetSize(); ++i) plain.push_back(std::string(info.GetPlainArguments()[i]));
    EXPECT_EQ(plain, c.plain) << shown;
    // Nothing else became a switch: each argument is a switch, a value or plain.
    for (const std::string& a : c.args) {
      // Only arguments with a slash and something after it are tested. "/a/b:c" gives the name
      // "a/b:c", which is not among the expected switches and so must not be found; "/LogFolder"
      // gives "logfolder", which is expected and already checked above.
      if (a.size() < 2 || a[0] != '/') continue;
      std::string name = a.substr(1);
      for (char& ch : name) ch = char(std::tolower(static_cast<unsigned char>(ch)));
      if (!c.switches.count(name)) {
        EXPECT_FALSE(info.HasSwitch(name.c_str())) << shown << a;
      }
    }
  }
}

// The walk over the process's own arguments, in a process started with known ones.
int PrintOwnArguments(const std::string&) {
  CZRCmdLineInfo info;
  ParseCommandLineArguments(info);
  for (INT_PTR i = 0; i < info.GetPlainArguments().GetSize(); ++i)
    std::printf("plain %s\n", static_cast<LPCSTR>(info.GetPlainArguments()[i]));
  for (const char* name : {"logging", "logfolder", "logflags", "debug"})
    std::printf("%s %d [%s]\n", name, info.HasSwitch(name) ? 1 : 0, static_cast<LPCSTR>(info.GetSwitchValue(name)));
  return 0;
}
// The global object is constructed during static initialisation, before main can run a test. The
// variable name must match the one given to ChildProcess below.
struct ChildSwitch {
  ChildSwitch() { zrtest::ChildMode("ZR_CMDLINE_CHILD", &PrintOwnArguments); }
} g_childSwitch;

TEST(CmdLineTest, OwnProcessArguments) {
  zrtest::TempDir dir;
  const std::string logs = dir.file("my logs");
  // The blanks in the clip name and the folder must not split an argument, and the empty argument
  // prints no plain line. "/LOGGING" is followed directly by another switch and keeps an empty
  // value, while "8" replaces "7". "debug" is not passed and shows 0 with empty brackets.
  zrtest::ChildProcess child("ZR_CMDLINE_CHILD", "1",
                             {"first clip.avi", "", "/LOGGING", "-logfolder", logs, "/LogFlags", "7", "8"});
  ASSERT_GT(child.pid(), 0);
  EXPECT_EQ(child.Line(), "plain first clip.avi");
  EXPECT_EQ(child.Line(), "logging 1 []");
  EXPECT_EQ(child.Line(), "logfolder 1 [" + logs + "]");
  EXPECT_EQ(child.Line(), "logflags 1 [8]");
  EXPECT_EQ(child.Line(), "debug 0 []");
  // The 0 is what PrintOwnArguments returns.
  EXPECT_EQ(child.Wait(), 0);
}

}  // namespace
