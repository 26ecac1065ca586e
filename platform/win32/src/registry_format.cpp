// The registry's hive model and its text form (see registry_internal.h).
#include <cctype>
#include <cstdio>

#include "files_internal.h"
#include "registry_internal.h"
#include "win32/registry.h"

namespace win32::reg {

using internal::FoldUtf8;

// A plain member-wise destruction would recurse once per level, so a very deep tree could use up
// the stack. Here the pending keys wait in a heap vector and the call depth stays the same however
// deep the tree is.
Key::~Key() {
  // The tree below is taken apart one key at a time: each key is destroyed without children.
  std::vector<std::unique_ptr<Key>> doomed;
  for (auto& [folded, child] : children_) doomed.push_back(std::move(child));
  children_.clear();
  while (!doomed.empty()) {
    std::unique_ptr<Key> k = std::move(doomed.back());
    doomed.pop_back();
    // The children move to the waiting list before k goes out of scope, so the destructor that
    // runs for k finds an empty map and ends at once.
    for (auto& [folded, child] : k->children_) doomed.push_back(std::move(child));
    k->children_.clear();
  }
}

// The caller passes a name already folded with FoldUtf8; ChildOrCreate does the folding itself.
// The result is still owned by this key and dies with RemoveChild or Clear.
Key* Key::Child(const std::string& folded) const {
  auto it = children_.find(folded);
  return it == children_.end() ? nullptr : it->second.get();
}

// An existing child keeps the spelling it was created with, since a match on the folded name
// returns it untouched. created may be null when the caller doesn't care, as in ParseHive.
Key* Key::ChildOrCreate(const std::string& name, bool* created) {
  std::string folded = FoldUtf8(name);
  auto it = children_.find(folded);
  if (it != children_.end()) {
    if (created) *created = false;
    return it->second.get();
  }
  auto k = std::make_unique<Key>();
  k->name = name;
  // The raw pointer is taken before the move, as k is empty afterwards.
  Key* raw = k.get();
  children_.emplace(std::move(folded), std::move(k));
  orderStale_ = true;
  if (created) *created = true;
  return raw;
}

// Gives access by position through order_, a list of pointers rebuilt from the map on the first
// call after a change, so a run of calls over the indexes doesn't walk the map each time. An index
// past the end gives null.
Key* Key::ChildAt(size_t index) const {
  if (index >= children_.size()) return nullptr;
  if (orderStale_ || order_.size() != children_.size()) {
    order_.clear();
    order_.reserve(children_.size());
    for (const auto& [folded, child] : children_) order_.push_back(child.get());
    orderStale_ = false;
  }
  return order_[index];
}

bool Key::RemoveChild(const std::string& folded) {
  auto it = children_.find(folded);
  if (it == children_.end()) return false;
  children_.erase(it);
  // The flag is needed besides the size test in ChildAt: removing one child and creating another
  // leaves the size equal, and order_ would still hold the pointer to the destroyed key.
  orderStale_ = true;
  return true;
}

Value* Key::FindValue(std::string_view name) {
  auto it = valueIndex_.find(FoldUtf8(name));
  return it == valueIndex_.end() ? nullptr : &values_[it->second];
}

// The index entry is made first, while values_.size() is still the place the new value will take.
// The name must not be present yet: callers try FindValue first, as ParseHive does. Don't hold the
// returned reference across later additions or removals.
Value& Key::AddValue(Value v) {
  valueIndex_.emplace(FoldUtf8(v.name), values_.size());
  values_.push_back(std::move(v));
  return values_.back();
}

// Erasing closes the gap in values_, so the stored places behind it must move down by one. With
// three values, removing place 1 turns the index entry 2 into 1.
bool Key::RemoveValue(std::string_view name) {
  auto it = valueIndex_.find(FoldUtf8(name));
  if (it == valueIndex_.end()) return false;
  size_t place = it->second;
  valueIndex_.erase(it);
  values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(place));
  for (auto& [folded, i] : valueIndex_)
    if (i > place) --i;
  return true;
}

void Key::Clear() {
  children_.clear();  // each child takes its own tree apart
  order_.clear();
  orderStale_ = true;
  values_.clear();
  valueIndex_.clear();
}

namespace {

// ParseHive compares the whole first line with this text, and separately its first eight
// characters, so a change here must be matched there.
const char kHeader[] = "QEVALINE REGISTRY 1";
const char kHex[] = "0123456789abcdef";

void AppendHexByte(std::string& out, unsigned b) {
  out += kHex[(b >> 4) & 15];
  out += kHex[b & 15];
}

// Control characters and '%' become '%' and two upper-case hex digits, so a newline turns into %0A
// and can't break the key line. ']' needs no escape because ParseHive looks for the last one on
// the line. ParseKeyPath undoes this.
std::string EscapeKeyName(const std::string& name) {
  std::string out;
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F || c == '%') {
      out += '%';
      out += static_cast<char>(std::toupper(kHex[c >> 4]));
      out += static_cast<char>(std::toupper(kHex[c & 15]));
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Escapes one code unit below 0x80 (the caller handles the rest).
bool AppendEscapedAscii(std::string& out, unsigned c) {
  switch (c) {
    case '\\': out += "\\\\"; return true;
    case '"': out += "\\\""; return true;
    case '\n': out += "\\n"; return true;
    case '\r': out += "\\r"; return true;
    case '\t': out += "\\t"; return true;
    // A digit after this escape is no problem, since ReadQuoted takes exactly one character after
    // the backslash here.
    case 0: out += "\\0"; return true;
  }
  if (c < 0x20 || c == 0x7F) {
    out += "\\x";
    AppendHexByte(out, c);
    return true;
  }
  return false;
}

// A UTF-8 name (always valid UTF-8) as a quoted text.
std::string QuoteName(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s)
    if (!(c < 0x80 && AppendEscapedAscii(out, c))) out += static_cast<char>(c);
  out += '"';
  return out;
}

// UTF-16 code units as a quoted text.
std::string QuoteUnits(std::u16string_view s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size(); ++i) {
    char16_t c = s[i];
    if (c < 0x80) {
      if (!AppendEscapedAscii(out, c)) out += static_cast<char>(c);
    } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      out += win32::Utf16ToUtf8(s.substr(i, 2));
      // Steps over the low half of the pair, which has just been written.
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
      out += buf;
    } else {
      out += win32::Utf16ToUtf8(s.substr(i, 1));
    }
  }
  out += '"';
  return out;
}

// Joins bytes low byte first: 41 00 gives 0x0041. An odd last byte would be dropped, so
// NaturalPayload checks for an even size before calling.
std::u16string Units(const std::vector<BYTE>& d) {
  std::u16string u(d.size() / 2, u'\0');
  for (size_t i = 0; i < u.size(); ++i) u[i] = static_cast<char16_t>(d[2 * i] | (d[2 * i + 1] << 8));
  return u;
}

std::string HexBytes(const std::vector<BYTE>& d) {
  std::string out;
  for (size_t i = 0; i < d.size(); ++i) {
    if (i) out += ' ';
    AppendHexByte(out, d[i]);
  }
  return out;
}

std::string TypeName(DWORD type) {
  switch (type) {
    case REG_NONE: return "none";
    case REG_SZ: return "sz";
    case REG_EXPAND_SZ: return "expand_sz";
    case REG_BINARY: return "binary";
    case REG_DWORD: return "dword";
    case REG_DWORD_BIG_ENDIAN: return "dword_be";
    case REG_MULTI_SZ: return "multi_sz";
    case REG_QWORD: return "qword";
  }
  // Types without a name keep their number in decimal, such as type(6), which ParseType turns back
  // into the same number.
  return "type(" + std::to_string(type) + ")";
}

// The natural payload of a value, or empty when its data does not fit its type's form.
bool NaturalPayload(const Value& v, std::string* out) {
  const auto& d = v.data;
  char buf[32];
  switch (v.type) {
    case REG_SZ:
    case REG_EXPAND_SZ: {
      // The text form leaves out one closing null, which ParseValueLine adds again. Data without
      // that null must therefore go out as hex, or reading it back would make it longer.
      if (d.size() < 2 || d.size() % 2 || d[d.size() - 1] || d[d.size() - 2]) return false;
      std::u16string u = Units(d);
      u.pop_back();
      *out = QuoteUnits(u);
      return true;
    }
    case REG_MULTI_SZ: {
      if (d.size() < 2 || d.size() % 2) return false;
      std::u16string u = Units(d);
      if (u.back() != 0) return false;
      // This drops the null that closes the list; each string must still have its own. The units a
      // 0 b 0 0 become a 0 b 0 and are written as "a" "b". A missing terminator or an empty string
      // inside the list gives false.
      u.pop_back();
      std::string s;
      size_t start = 0;
      while (start < u.size()) {
        size_t end = u.find(u'\0', start);
        if (end == std::u16string::npos || end == start) return false;
        s += ' ';
        s += QuoteUnits(std::u16string_view(u).substr(start, end - start));
        start = end + 1;
      }
      *out = s.empty() ? s : s.substr(1);
      return true;
    }
    case REG_DWORD:
    case REG_DWORD_BIG_ENDIAN: {
      if (d.size() != 4) return false;
      // The top byte is widened to uint32_t before the shift so that it isn't shifted into the
      // sign bit of an int. The bytes 01 00 00 00 give 0x00000001 as REG_DWORD and 0x01000000 as
      // big-endian.
      uint32_t x = v.type == REG_DWORD ? (d[0] | d[1] << 8 | d[2] << 16 | (uint32_t)d[3] << 24)
                                       : (d[3] | d[2] << 8 | d[1] << 16 | (uint32_t)d[0] << 24);
      std::snprintf(buf, sizeof buf, "0x%08x", x);
      *out = buf;
      return true;
    }
    case REG_QWORD: {
      if (d.size() != 8) return false;
      uint64_t x = 0;
      // Starts at the last byte because the data is stored low byte first.
      for (int i = 7; i >= 0; --i) x = (x << 8) | d[i];
      std::snprintf(buf, sizeof buf, "0x%016llx", static_cast<unsigned long long>(x));
      *out = buf;
      return true;
    }
  }
  *out = HexBytes(d);
  return true;
}

// One key's "[path]" line and its values.
void AppendKey(const Key& k, const std::string& path, std::string& out) {
  out += "\n[";
  out += path;
  out += "]\n";
  for (const Value& v : k.values()) {
    // The nameless value is a bare @, while a value really named "@" is quoted, so the two stay
    // apart.
    out += v.name.empty() ? std::string("@") : QuoteName(v.name);
    out += " = ";
    out += TypeName(v.type);
    std::string payload;
    if (!NaturalPayload(v, &payload)) {
      // A bare "hex:" stands for no data at all, which keeps an empty REG_SZ apart from one
      // holding just its terminator, written as "".
      payload = "hex:";
      if (!v.data.empty()) payload += " " + HexBytes(v.data);
    }
    if (!payload.empty()) out += " " + payload;
    out += '\n';
  }
}

// ---- reading ----

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A reading position in one line. Eat, Word and AtEnd skip spaces and tabs first; at the end of
// the line Word gives an empty view and Eat gives false.
struct Cursor {
  std::string_view s;
  size_t i = 0;
  void SkipSpaces() {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  }
  bool AtEnd() {
    SkipSpaces();
    return i >= s.size();
  }
  bool Eat(char c) {
    SkipSpaces();
    if (i < s.size() && s[i] == c) {
      ++i;
      return true;
    }
    return false;
  }
  std::string_view Word() {
    SkipSpaces();
    size_t b = i;
    while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
    return s.substr(b, i - b);
  }
};

// A quoted text as UTF-16 code units (names are converted back to UTF-8 by the caller).
bool ReadQuoted(Cursor& c, std::u16string* out) {
  if (!c.Eat('"')) return false;
  std::string run;  // raw UTF-8 not yet converted
  auto flush = [&] {
    *out += win32::Utf8ToUtf16(run);
    run.clear();
  };
  while (c.i < c.s.size()) {
    char ch = c.s[c.i++];
    if (ch == '"') {
      flush();
      return true;
    }
    if (ch != '\\') {
      run += ch;
      continue;
    }
    if (c.i >= c.s.size()) return false;
    char e = c.s[c.i++];
    char16_t unit;
    switch (e) {
      case '\\': unit = '\\'; break;
      case '"': unit = '"'; break;
      case 'n': unit = '\n'; break;
      case 'r': unit = '\r'; break;
      case 't': unit = '\t'; break;
      case '0': unit = 0; break;
      case 'x':
      case 'u': {
        int n = e == 'x' ? 2 : 4;
        if (c.i + n > c.s.size()) return false;
        unsigned x = 0;
        for (int k = 0; k < n; ++k) {
          int h = HexDigit(c.s[c.i + k]);
          if (h < 0) return false;
          x = x * 16 + h;
        }
        c.i += n;
        unit = static_cast<char16_t>(x);
        break;
      }
      default:
        return false;
    }
    // The text before the escape must be in out before the escaped unit is added, or their order
    // would change.
    flush();
    *out += unit;
  }
  return false;
}

// Bytes are pairs of digits separated by blanks: "0a 1f" is read, "0a1f" is refused. No pairs at
// all is valid and gives empty data.
bool ReadHexBytes(Cursor& c, std::vector<BYTE>* out) {
  while (!c.AtEnd()) {
    std::string_view w = c.Word();
    if (w.size() != 2 || HexDigit(w[0]) < 0 || HexDigit(w[1]) < 0) return false;
    out->push_back(static_cast<BYTE>(HexDigit(w[0]) * 16 + HexDigit(w[1])));
  }
  return true;
}

// Takes 0x and one up to digits hex digits, so 0x1 is as good as 0x00000001. The limit keeps the
// result within the width of the type, and anything after the number is an error.
bool ReadNumber(Cursor& c, int digits, uint64_t* out) {
  std::string_view w = c.Word();
  if (w.size() < 3 || w[0] != '0' || (w[1] != 'x' && w[1] != 'X') || w.size() - 2 > (size_t)digits) return false;
  uint64_t x = 0;
  for (size_t k = 2; k < w.size(); ++k) {
    int h = HexDigit(w[k]);
    if (h < 0) return false;
    x = x * 16 + h;
  }
  *out = x;
  return c.AtEnd();
}

void AppendUnits(std::vector<BYTE>& d, const std::u16string& u) {
  for (char16_t ch : u) {
    d.push_back(static_cast<BYTE>(ch & 0xFF));
    d.push_back(static_cast<BYTE>(ch >> 8));
  }
}

bool ParseType(std::string_view w, DWORD* type) {
  static const struct {
    const char* name;
    DWORD type;
  } names[] = {{"none", REG_NONE},   {"sz", REG_SZ},         {"expand_sz", REG_EXPAND_SZ},
               {"binary", REG_BINARY}, {"dword", REG_DWORD}, {"dword_be", REG_DWORD_BIG_ENDIAN},
               {"multi_sz", REG_MULTI_SZ}, {"qword", REG_QWORD}};
  for (const auto& n : names)
    if (w == n.name) {
      *type = n.type;
      return true;
    }
  // The length test demands at least one digit between the brackets: "type(12)" has 8 characters,
  // so 8 - 6 = 2 are read.
  if (w.size() > 6 && w.substr(0, 5) == "type(" && w.back() == ')') {
    uint64_t x = 0;
    for (char ch : w.substr(5, w.size() - 6)) {
      if (ch < '0' || ch > '9') return false;
      x = x * 10 + (ch - '0');
      // Checked after each digit, so x can't wrap around in 64 bits however long the number is.
      if (x > 0xFFFFFFFFull) return false;
    }
    *type = static_cast<DWORD>(x);
    return true;
  }
  return false;
}

bool ParseValueLine(std::string_view line, Value* v) {
  Cursor c{line};
  if (c.Eat('@')) {
    v->name.clear();
  } else {
    std::u16string name;
    if (!ReadQuoted(c, &name)) return false;
    v->name = win32::Utf16ToUtf8(name);
  }
  if (!c.Eat('=')) return false;
  if (!ParseType(c.Word(), &v->type)) return false;
  c.SkipSpaces();
  // Tested before the type is looked at, since AppendKey may use raw bytes for values of named
  // types too. No natural form starts this way.
  if (line.substr(c.i, 4) == "hex:") {
    c.i += 4;
    return ReadHexBytes(c, &v->data);
  }
  switch (v->type) {
    case REG_SZ:
    case REG_EXPAND_SZ: {
      std::u16string u;
      if (!ReadQuoted(c, &u) || !c.AtEnd()) return false;
      u += u'\0';
      AppendUnits(v->data, u);
      return true;
    }
    case REG_MULTI_SZ: {
      while (!c.AtEnd()) {
        std::u16string u;
        // An empty string or a null inside one would read as the end of the list or split the
        // string in two.
        if (!ReadQuoted(c, &u) || u.empty() || u.find(u'\0') != std::u16string::npos) return false;
        u += u'\0';
        AppendUnits(v->data, u);
      }
      // The closing null is added even when the line lists no strings, so an empty list becomes
      // two zero bytes, as NaturalPayload expects.
      AppendUnits(v->data, std::u16string(1, u'\0'));
      return true;
    }
    case REG_DWORD:
    case REG_DWORD_BIG_ENDIAN: {
      uint64_t x;
      if (!ReadNumber(c, 8, &x)) return false;
      // REG_DWORD puts the low byte first and the big-endian type the high byte: 0x00000001
      // becomes 01 00 00 00 or 00 00 00 01.
      for (int k = 0; k < 4; ++k)
        v->data.push_back(static_cast<BYTE>(x >> (v->type == REG_DWORD ? 8 * k : 8 * (3 - k))));
      return true;
    }
    case REG_QWORD: {
      uint64_t x;
      if (!ReadNumber(c, 16, &x)) return false;
      for (int k = 0; k < 8; ++k) v->data.push_back(static_cast<BYTE>(x >> (8 * k)));
      return true;
    }
  }
  return ReadHexBytes(c, &v->data);
}

// The names of a key path; false for a damaged path or one deeper than kMaxKeyDepth.
bool ParseKeyPath(std::string_view inner, std::vector<std::string>* names) {
  // An empty path, from the line "[]", means the root itself and yields no names.
  if (inner.empty()) return true;
  std::string cur;
  // Runs one step past the last character so that the final name is stored by the same branch as
  // those ended by a backslash.
  for (size_t i = 0; i <= inner.size(); ++i) {
    if (i == inner.size() || inner[i] == '\\') {
      // An empty name comes from a leading, trailing or doubled backslash. The depth is tested
      // before adding, so exactly kMaxKeyDepth names still pass.
      if (cur.empty() || names->size() == kMaxKeyDepth) return false;
      // Names are kept as valid UTF-8.
      names->push_back(win32::Utf16ToUtf8(win32::Utf8ToUtf16(cur)));
      cur.clear();
    } else if (inner[i] == '%') {
      if (i + 2 >= inner.size()) return false;
      int a = HexDigit(inner[i + 1]), b = HexDigit(inner[i + 2]);
      if (a < 0 || b < 0) return false;
      cur += static_cast<char>(a * 16 + b);
      i += 2;
    } else {
      cur += inner[i];
    }
  }
  return true;
}

}  // namespace

std::string FormatHive(const Key& root, const char* hiveName) {
  std::string out = kHeader;
  out += "\n# ";
  out += hiveName;
  out += '\n';
  // The root gets a "[]" line only when it has values.
  if (!root.values().empty()) AppendKey(root, "", out);
  // Depth first, parents before their sub-keys, sub-keys in name order; one path text grows
  // and shrinks on the way.
  struct Level {
    Key::Children::const_iterator next, end;
    size_t pathLength;  // of the key whose sub-keys these are
  };
  // An explicit stack replaces recursion, so a deep hive costs heap and not call stack.
  std::vector<Level> levels{{root.children().begin(), root.children().end(), 0}};
  std::string path;
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next == level.end) {
      levels.pop_back();
      continue;
    }
    // The iterator moves on before the push_back below, which may reallocate levels and leave the
    // reference level dangling; don't use level after it.
    const Key& k = *(level.next++)->second;
    // Cuts off what an earlier sibling left behind: after a\b, the next child c of a starts again
    // from "a" and gives a\c.
    path.resize(level.pathLength);
    if (levels.size() > 1) path += '\\';
    path += EscapeKeyName(k.name);
    AppendKey(k, path, out);
    levels.push_back(Level{k.children().begin(), k.children().end(), path.size()});
  }
  return out;
}

// Reads on after damage: a bad line is skipped and makes the result false, while the good lines
// still reach root. Root isn't emptied first, so the text is merged into what it already holds.
bool ParseHive(std::string_view text, Key& root) {
  bool clean = true;
  Key* current = nullptr;
  bool first = true;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    pos = nl == std::string_view::npos ? text.size() : nl + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (first) {
      first = false;
      if (line != kHeader) clean = false;
      // A header that differs after its first word is reported but not read as a value. A first
      // line of another kind goes on to be parsed like the rest.
      if (line.substr(0, 8) == "QEVALINE") continue;
    }
    size_t lead = line.find_first_not_of(" \t");
    if (lead == std::string_view::npos || line[lead] == '#') continue;
    line.remove_prefix(lead);
    if (line[0] == '[') {
      size_t close = line.find_last_not_of(" \t");
      std::vector<std::string> names;
      // For a lone "[" the last character isn't ']', so the test stops before close - 1 could wrap
      // below zero.
      if (line[close] != ']' || !ParseKeyPath(line.substr(1, close - 1), &names)) {
        clean = false;
        current = nullptr;  // values up to the next key line have no home
        continue;
      }
      current = &root;
      // Parents without a line of their own are created on the way, and a repeated key line
      // continues the same key. The path was parsed in full before this, so a damaged one creates
      // nothing.
      for (const std::string& n : names) current = current->ChildOrCreate(n, nullptr);
      continue;
    }
    Value v;
    if (!current || !ParseValueLine(line, &v)) {
      clean = false;
      continue;
    }
    // The lookup folds the name, so lines differing only in case can mean the same value; the
    // later line's spelling wins.
    if (Value* old = current->FindValue(v.name))
      *old = std::move(v);  // a later line replaces the value in its place
    else
      current->AddValue(std::move(v));
  }
  return clean;
}

}  // namespace win32::reg
