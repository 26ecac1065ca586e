// File URLs given to the graph in place of a file name.
#include "graph.h"

namespace zrgraph {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool StartsWithNoCase(const std::u16string& s, const char* prefix) {
  for (size_t i = 0; prefix[i]; ++i) {
    if (i >= s.size()) return false;
    char16_t c = s[i];
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    if (c != char16_t(prefix[i])) return false;
  }
  return true;
}

}  // namespace

HRESULT FileUrlToPath(const std::u16string& url, std::u16string* path) {
  if (!StartsWithNoCase(url, "file:")) return E_INVALIDARG;
  std::u16string rest = url.substr(5);
  if (rest.rfind(u"//", 0) == 0) {
    // An authority: this machine only.
    size_t slash = rest.find(u'/', 2);
    std::u16string host = rest.substr(2, slash == std::u16string::npos ? std::u16string::npos : slash - 2);
    bool local = host.empty() || (host.size() == 9 && StartsWithNoCase(host, "localhost"));
    if (!local) return HRESULT_FROM_WIN32(ERROR_BAD_NETPATH);
    rest = slash == std::u16string::npos ? std::u16string() : rest.substr(slash);
  }
  // The query and the fragment are no part of the path.
  size_t end = rest.find_first_of(u"?#");
  if (end != std::u16string::npos) rest.resize(end);
  if (rest.empty() || rest[0] != u'/') return HRESULT_FROM_WIN32(ERROR_INVALID_NAME);
  // Escapes are bytes of the UTF-8 name; a '%' that starts none stands for itself.
  std::string bytes = Utf8(rest), name;
  name.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    int hi = bytes[i] == '%' && i + 2 < bytes.size() ? HexDigit(bytes[i + 1]) : -1;
    int lo = hi >= 0 ? HexDigit(bytes[i + 2]) : -1;
    char c = lo < 0 ? bytes[i] : char(hi * 16 + lo);
    // A NUL, escaped or not, would cut the name short where the file is opened.
    if (c == '\0') return HRESULT_FROM_WIN32(ERROR_INVALID_NAME);
    name.push_back(c);
    if (lo >= 0) i += 2;
  }
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), int(name.size()), nullptr, 0);
  if (n <= 0) return HRESULT_FROM_WIN32(ERROR_INVALID_NAME);
  path->assign(size_t(n), u'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), int(name.size()), path->data(), n);
  return S_OK;
}

}  // namespace zrgraph
