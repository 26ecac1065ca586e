/*
 * Classifies a source name by its text alone. Endings are tested on the whole name before any
 * scheme, so a name that starts with "http:" but ends in ".iso" goes to Dvd, not Url.
 */
#include "graph/source_route.h"

#include <string_view>

namespace {

char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; }

// The text begins with the ASCII prefix (any case).
bool StartsWithNoCase(std::u16string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  // Only the text is lowered, so prefixes and suffixes must be given in lower case.
  for (size_t i = 0; i < prefix.size(); ++i)
    if (Lower(text[i]) != char16_t(prefix[i])) return false;
  return true;
}

bool EndsWithNoCase(std::u16string_view text, std::string_view suffix) {
  // The size test comes first because the subtraction would wrap around for a short text; "a.iso"
  // gives 5 - 4 = 1 and compares ".iso".
  return text.size() >= suffix.size() && StartsWithNoCase(text.substr(text.size() - suffix.size()), suffix);
}

// The C library's white space: blank, tab, line feed, vertical tab, form feed, carriage return.
bool IsCSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

}  // namespace

SourceRoute RouteSourceName(std::u16string_view name, size_t* schemeStart) {
  *schemeStart = 0;
  if (EndsWithNoCase(name, "video_ts.ifo") || EndsWithNoCase(name, ".iso")) return SourceRoute::Dvd;
  if (EndsWithNoCase(name, ".cda")) return SourceRoute::CdAudio;
  // "  udp:x" sets *schemeStart to 2; it stays set for the Graph route too, and a name of blanks
  // alone yields its own length.
  size_t start = 0;
  while (start < name.size() && IsCSpace(name[start])) ++start;
  *schemeStart = start;
  std::u16string_view scheme = name.substr(start);
  for (const char* p : {"http:", "https:", "ftp:", "mms:"})
    if (StartsWithNoCase(scheme, p)) return SourceRoute::Url;
  if (StartsWithNoCase(scheme, "saic:")) return SourceRoute::StreamSource;
  for (const char* p : {"udp:", "tcp:", "rtp:"})
    if (StartsWithNoCase(scheme, p)) return SourceRoute::Network;
  if (StartsWithNoCase(scheme, "rtsp:")) return SourceRoute::Rtsp;
  if (StartsWithNoCase(scheme, "zrsf:")) return SourceRoute::Zrsf;
  return SourceRoute::Graph;
}
