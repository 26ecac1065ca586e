/*
 * Steps through double-zero-terminated filter lists one string at a time, and cuts the extensions
 * out of a single pattern.
 */
#include "core/file_filters.h"

#include <cstring>

int CountMultiSzPairs(LPCSTR list) {
  if (!list || !*list) return 0;
  int pairs = 0;
  const char* p = list;
  do {
    p += std::strlen(p) + 1;  // display text
    p += std::strlen(p) + 1;  // pattern
    ++pairs;
  } while (*p);
  return pairs;
}

bool GetMultiSzPair(int n, LPCSTR list, CString& displayText, CString& pattern) {
  if (n < 0 || !list) return false;
  const char* p = list;
  for (int i = 0; i < n; ++i) {
    if (!*p) return false;
    p += std::strlen(p) + 1;
    p += std::strlen(p) + 1;
  }
  if (!*p) return false;
  displayText = p;
  pattern = p + std::strlen(p) + 1;
  return true;
}

bool ParseFilterExtensions(LPCSTR pattern, CStringArray& extensions) {
  if (!pattern || !*pattern) return false;
  CString text(pattern);
  // UTF-8 has no lead bytes that could hide a '.' or ';', so a plain byte search is exact.
  int dot = text.Find('.', 1);
  while (dot >= 0) {
    int end = text.Find(';', dot + 1);
    // For "*.mpg;*.mpeg" the first dot is at 1 and the ';' at 5, so Mid(2, 3) gives "mpg"; after
    // the second dot there is no ';' and the rest, "mpeg", is taken.
    extensions.Add(end < 0 ? text.Mid(dot + 1) : text.Mid(dot + 1, end - dot - 1));
    dot = text.Find('.', dot + 1);
  }
  return extensions.GetSize() > 0;
}
