// Pieces shared by the graph log's record dumps.
#pragma once

#include <cstdint>
#include <string>

#include "server/log_file.h"

namespace zrmmlog {

// Widened to 64 bits so that one format serves both pointer sizes.
inline uint64_t Address(const void* p) { return uint64_t(reinterpret_cast<uintptr_t>(p)); }
inline const WCHAR* Label(LPCWSTR label) { return label ? label : u""; }
inline const WCHAR* Bool(BOOL b) { return b ? u"true" : u"false"; }
inline std::u16string GuidText(REFGUID guid) {
  // The braced text takes 38 characters plus the terminator, so 40 is enough.
  WCHAR text[40] = {};
  StringFromGUID2(guid, text, 40);
  return text;
}

}  // namespace zrmmlog

// Returns from the calling function on failure, so release held references and memory first.
// Evaluates expr once.
#define LOG_CHECK(expr)           \
  do {                            \
    HRESULT hrCheck_ = (expr);    \
    if (FAILED(hrCheck_)) return hrCheck_; \
  } while (0)

// "<label> =", "{", the body one level deeper, "}". The log stays locked for the whole record.
class CLogFile::Record {
 public:
  Record(CLogFile& log, LPCWSTR label) : log_(log), lock_(&log.m_csLock) {
    hr_ = log_.Printf(u"%s =\n{\n", zrmmlog::Label(label));
    if (SUCCEEDED(hr_)) {
      ++log_.m_lIndent;
      open_ = true;
    }
  }
  // Covers early returns: the indent is restored, but no closing brace is written.
  ~Record() {
    if (open_) --log_.m_lIndent;
  }
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;
  HRESULT Begun() const { return hr_; }
  HRESULT End() {
    // Stepping back first puts the brace at the label's level; clearing open_ stops the destructor
    // stepping back again.
    if (open_) --log_.m_lIndent;
    open_ = false;
    return log_.WriteText(u"}\n");
  }

 private:
  CLogFile& log_;
  CAutoLock lock_;
  HRESULT hr_;
  bool open_ = false;
};

