// The one-line system-profile reference of the profile manager's texts.
#include "objects/wm_profile_text.h"

#include <objbase.h>

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f'; }

}  // namespace

bool ParseSystemProfileReference(const char16_t* text, std::u16string* id) {
  if (!text) return false;
  // " < profile-system guid = %s": blanks match any run of white space, %s the next token.
  static const char16_t kPattern[] = u" < profile-system guid = ";
  const char16_t* p = text;
  for (const char16_t* q = kPattern; *q; ++q) {
    // A blank in the pattern also matches no white space at all, so guid="x" and guid = "x" both
    // pass.
    if (*q == u' ') {
      while (IsBlank(*p)) ++p;
    } else if (*p == *q) {
      ++p;
    } else {
      return false;
    }
  }
  while (IsBlank(*p)) ++p;
  const char16_t* start = p;
  while (*p && !IsBlank(*p)) ++p;
  size_t length = size_t(p - start);
  if (length == 0 || length > 1023) return false;
  std::u16string token(start, length);
  size_t at = 0;
  // For the token "{A}"/> the opening quote moves at to 1, the next quote is found at 4, and *id
  // becomes {A}.
  if (token[0] == u'"' || token[0] == u'\'') at = 1;
  // Without a closing quote the rest of the token is taken as it stands.
  size_t end = token.find_first_of(u"\"'", at);
  *id = token.substr(at, end == std::u16string::npos ? std::u16string::npos : end - at);
  return true;
}

std::u16string SystemProfileReference(REFGUID id) {
  WCHAR text[40] = {};
  // A braced GUID is 38 characters plus the terminator, so 40 is enough.
  StringFromGUID2(id, text, 40);
  return std::u16string(u"<profile-system guid=\"") + text + u"\"/>\r\n";
}

