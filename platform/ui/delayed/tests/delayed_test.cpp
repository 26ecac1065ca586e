// The delay-loaded user-interface layer in a program that links only it: nothing of the layer or
// of Qt is mapped until the layer is needed; a lookup of a module the layer provides loads it, and
// calls through the thunks keep their arguments (integers, floats, stack arguments) and results.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "win32/gdi.h"
#include "win32/gdiplus_flat.h"
#include "win32/module.h"

using namespace Gdiplus;

namespace {

bool Mapped(const char* part) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find(part) != std::string::npos) return true;
  return false;
}

TEST(UiDelayed, LoadsTheLayerWhenFirstNeeded) {
  ASSERT_FALSE(Mapped("/libzr_ui.so")) << "the layer was loaded with the program";
  ASSERT_FALSE(Mapped("libQt6"));

  // A module the layer provides, looked up by name.
  HMODULE theme = GetModuleHandleA("UxTheme.dll");
  ASSERT_NE(theme, nullptr);
  EXPECT_NE(GetProcAddress(theme, "IsThemeActive"), nullptr);
  EXPECT_TRUE(Mapped("/libzr_ui.so"));
  EXPECT_TRUE(Mapped("libQt6Widgets"));

  // Six floats in vector registers and a pointer.
  GpMatrix* matrix = nullptr;
  ASSERT_EQ(GdipCreateMatrix2(1.5f, -2.25f, 3.0f, 4.75f, 10.5f, -20.0f, &matrix), Ok);
  REAL e[6] = {};
  ASSERT_EQ(GdipGetMatrixElements(matrix, e), Ok);
  const REAL want[6] = {1.5f, -2.25f, 3.0f, 4.75f, 10.5f, -20.0f};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(e[i], want[i]) << i;
  GdipDeleteMatrix(matrix);

  // Nine arguments, three of them on the stack.
  HDC source = CreateCompatibleDC(nullptr);
  HDC dest = CreateCompatibleDC(nullptr);
  HBITMAP a = CreateBitmap(8, 8, 1, 32, nullptr);
  HBITMAP b = CreateBitmap(8, 8, 1, 32, nullptr);
  HGDIOBJ oldA = SelectObject(source, a);
  HGDIOBJ oldB = SelectObject(dest, b);
  SetPixel(source, 5, 6, RGB(10, 200, 30));
  EXPECT_TRUE(BitBlt(dest, 1, 2, 3, 3, source, 4, 5, SRCCOPY));
  EXPECT_EQ(GetPixel(dest, 2, 3), RGB(10, 200, 30));
  EXPECT_EQ(GetPixel(dest, 1, 2), RGB(0, 0, 0));
  SelectObject(source, oldA);
  SelectObject(dest, oldB);
  DeleteObject(a);
  DeleteObject(b);
  DeleteDC(source);
  DeleteDC(dest);
}

TEST(UiDelayed, FirstCallsFromManyThreadsAtOnce) {
  std::vector<std::thread> threads;
  std::vector<COLORREF> colors(8);
  for (size_t i = 0; i < colors.size(); ++i)
    threads.emplace_back([&colors, i] { colors[i] = GetSysColor(COLOR_WINDOW); });
  for (std::thread& t : threads) t.join();
  for (COLORREF c : colors) EXPECT_EQ(c, colors[0]);
}

}  // namespace
