// libFuzzer target of the naming template processor: the settings record, the tag mask, the
// source name and the template all come from the input, and a few names are expanded in a row
// so that the counters advance (and wrap). Every name must keep within what a file system
// takes: 255 bytes a component, 4095 in all.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/exception.h"
#include "core/naming_template.h"
#include "win32/clock.h"

namespace {

struct Input {
  const uint8_t* p;
  size_t n;
  uint8_t Byte() {
    if (!n) return 0;
    --n;
    return *p++;
  }
  uint32_t Dword() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(Byte()) << (8 * i);
    return v;
  }
  // Mostly small numbers, now and then any 32 bits or the ends of the range.
  INT32 Int() {
    const uint8_t sel = Byte();
    switch (sel & 3) {
      case 0:
        return INT32(Dword());
      case 1:
        return (sel & 4) ? INT32_MAX - INT32(sel >> 3) : INT32_MIN + INT32(sel >> 3);
      default:
        return INT32(int8_t(Byte()));
    }
  }
  // A character code: mostly printable, now and then anything.
  INT32 Char() {
    const uint8_t sel = Byte();
    return (sel & 0x80) ? INT32(Dword()) : INT32(' ' + sel % 95);
  }
  // A counted text: one length byte (0xFF: a 2-byte length follows), then the bytes.
  std::string Text() {
    size_t len = Byte();
    if (len == 0xFF) len = Byte() | (size_t(Byte()) << 8);
    len = len < n ? len : n;
    std::string s(reinterpret_cast<const char*>(p), len);
    p += len;
    n -= len;
    return s;
  }
};

// Dates, times and the timer tag read this clock, so that a run is repeatable.
win32::ManualClock g_clock;
const bool g_clockSet = (win32::SetClock(&g_clock), true);

void CheckName(const CString& name) {
  const char* s = name.GetString();
  const size_t length = size_t(name.GetLength());
  if (length > 4095) std::abort();
  size_t component = 0;
  for (size_t i = 0; i < length; ++i) {
    component = s[i] == '/' ? 0 : component + 1;
    if (component > 255) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size};
  CZRNamingSettings s;
  s.numPadding = in.Byte() & 1;
  s.numKeepLonger = in.Byte() & 1;
  s.numPaddingTemplate = in.Text().c_str();
  s.numStep = in.Int();
  s.numStart = in.Int();
  s.alphaPadding = in.Byte() & 1;
  s.alphaPaddingTemplate = in.Text().c_str();
  s.alphaStep = in.Int();
  s.alphaStart = in.Int();
  s.alphaUpperCase = in.Byte() & 1;
  s.alphaFirstLetter = in.Char();
  s.alphaLastLetter = in.Char();
  s.alphaNumPadding = in.Byte() & 1;
  s.alphaNumPaddingTemplate = in.Text().c_str();
  s.alphaNumStep = in.Int();
  s.alphaNumStart = in.Int();
  s.alphaNumUpperCase = in.Byte() & 1;
  s.alphaNumFirstLetter = in.Char();
  s.alphaNumLastLetter = in.Char();
  s.alphaNumFirstDigit = in.Char();
  s.alphaNumLastDigit = in.Char();
  s.dateFormat = in.Byte() % 3;  // 2: not supported
  s.timeFormat = in.Byte() % 5;  // 4: not supported
  s.caseOption = in.Byte() % 5;  // 4: not supported
  const DWORD mask = DWORD(in.Byte()) | (DWORD(in.Byte()) << 8);
  const int expansions = 1 + in.Byte() % 4;
  const std::string source = in.Text();
  const std::string templ(reinterpret_cast<const char*>(in.p), in.n);

  CZRNamingTemplateProcessor processor;
  processor.SetTagMask(mask);
  try {
    processor.ApplySettings(s);
    for (int i = 0; i < expansions; ++i) CheckName(processor.Expand(templ.c_str(), source.c_str()));
  } catch (CZRException&) {
    // an option the processor does not support
  }
  return 0;
}
