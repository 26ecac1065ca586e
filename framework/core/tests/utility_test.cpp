#include "core/utility.h"

#include <gtest/gtest.h>

#include "zr_test.h"

namespace {

using CZRGeneral::CZRVideoSize;

TEST(FitSizeToAspectTest, Cases) {
  struct Case {
    SIZE in, ratio, out;
  } cases[] = {
      {{640, 480}, {16, 9}, {640, 360}},
      {{640, 480}, {9, 16}, {270, 480}},
      {{640, 480}, {0, 0}, {640, 1}},   // zero divisor
      {{640, 480}, {4, 4}, {640, 640}},  // square: the height changes
      {{3, 480}, {1, 2}, {240, 480}},
      {{5, 5}, {3, 2}, {5, 3}},          // 3.33 rounds to 3
      {{7, 5}, {2, 1}, {7, 4}},          // 3.5 rounds up
      {{0, 480}, {16, 9}, {0, 1}},
  };
  for (const auto& c : cases) {
    SIZE s = c.in;
    FitSizeToAspect(s, c.ratio);
    EXPECT_EQ(s.cx, c.out.cx) << c.in.cx << "x" << c.in.cy << " " << c.ratio.cx << ":" << c.ratio.cy;
    EXPECT_EQ(s.cy, c.out.cy) << c.in.cx << "x" << c.in.cy << " " << c.ratio.cx << ":" << c.ratio.cy;
  }
}

std::vector<SmartPtr<CZRVideoSize>> Sizes(std::initializer_list<std::pair<int, int>> list) {
  std::vector<SmartPtr<CZRVideoSize>> v;
  for (auto [w, h] : list) v.emplace_back(new CZRVideoSize(w, h));
  return v;
}

TEST(FindBestAspectSizeTest, Cases) {
  auto qvga = Sizes({{176, 144}, {320, 240}, {640, 480}});
  EXPECT_EQ(FindBestAspectSize(qvga, 320, 240), 1);
  EXPECT_EQ(FindBestAspectSize(qvga, 640, 480), 2);
  EXPECT_EQ(FindBestAspectSize(qvga, 176, 144), 0);
  EXPECT_EQ(FindBestAspectSize({}, 320, 240), 0);
  // A zero target counts as 1 × 1; a tiny picture fits the smallest size best.
  EXPECT_EQ(FindBestAspectSize(qvga, 0, 0), 0);
  // Equal scores keep the earlier size.
  EXPECT_EQ(FindBestAspectSize(Sizes({{320, 240}, {320, 240}}), 320, 240), 0);
  // Wide target: 16:9 sizes beat 4:3 of similar area.
  EXPECT_EQ(FindBestAspectSize(Sizes({{640, 480}, {640, 360}}), 1280, 720), 1);
}

TEST(FindBestAspectSizeTest, LargeSizesDoNotOverflow) {
  // 3840 × 2160 × 1000 does not fit 32 bits; the exact match still wins.
  auto sizes = Sizes({{1920, 1080}, {3840, 2160}, {1280, 720}});
  EXPECT_EQ(FindBestAspectSize(sizes, 3840, 2160), 1);
  EXPECT_EQ(FindBestAspectSize(sizes, 1920, 1080), 0);
}

TEST(SimpleTimeEstTest, Estimates) {
  zrtest::ManualClockScope clock;
  CZRSimpleTimeEst est;
  EXPECT_EQ(est.GetRemaining(), 0);
  clock.Advance(60000);
  EXPECT_EQ(est.Update(25), 60);
  EXPECT_EQ(est.GetRemaining(), 180);
  clock.Advance(60000);
  EXPECT_EQ(est.Update(50), 120);
  EXPECT_EQ(est.GetRemaining(), 120);
  clock.Advance(1000);
  // An update of 0 restarts the clock.
  EXPECT_EQ(est.Update(0), 0);
  EXPECT_EQ(est.GetRemaining(), 0);
  clock.Advance(10000);
  EXPECT_EQ(est.Update(10), 10);
  EXPECT_EQ(est.GetRemaining(), 90);
  EXPECT_EQ(est.Update(-5), 10);
  EXPECT_EQ(est.GetRemaining(), 0);
}

}  // namespace
