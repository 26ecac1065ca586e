// Registry scripts: replacement and parsing (statreg.h). Reads text a module hands over; every
// size is bounded.
#include <statreg.h>


namespace zr::atl {

namespace {

// Turns registry script text into a Script tree of roots, keys and values. ParseRegistryScript
// first expands %name% marks into a new string, then runs a Parser over it; Run reads the roots
// and Body calls itself for nested keys, both drawing tokens from Next, which moves the shared
// position pos_. Malformed script gives DISP_E_EXCEPTION, and text or nesting past its limit gives
// E_INVALIDARG; either way the caller is left with an empty Script.
constexpr size_t kMaxText = 1 << 20;  // characters after replacement
// Bounds the recursion of Body, and with it the stack a script can use: a root's body is depth 1
// and depth 65 is refused.
constexpr int kMaxDepth = 64;
constexpr size_t kMaxName = 255;

char16_t Fold(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; }

bool Same(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return true;
}

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0xFEFF; }

// %NAME% becomes the value of that name, matched without regard to ASCII case, and %% becomes one
// percent sign. An unknown name or a lone % fails. Inserted values are not scanned again, so a %
// inside one stays as it is.
HRESULT Replace(std::u16string_view text, const Replacements& r, std::u16string* out) {
  out->clear();
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c != u'%') {
      out->push_back(c);
    } else {
      size_t end = text.find(u'%', i + 1);
      if (end == std::u16string_view::npos) return DISP_E_EXCEPTION;
      std::u16string_view name = text.substr(i + 1, end - i - 1);
      if (name.empty()) {
        out->push_back(u'%');
      } else {
        const std::u16string* value = nullptr;
        for (const auto& kv : r)
          if (Same(kv.first, name)) value = &kv.second;
        if (!value) return DISP_E_EXCEPTION;
        out->append(*value);
      }
      i = end;
    }
    // The check after each step lets the text pass the limit by at most one inserted value.
    if (out->size() > kMaxText) return E_INVALIDARG;
  }
  return S_OK;
}

struct Token {
  enum Kind { kEnd, kWord, kQuoted } kind = kEnd;
  std::u16string text;
};

class Parser {
 public:
  // Keeps a reference, so the string must outlive the parser.
  explicit Parser(const std::u16string& t) : text_(t) {}

  HRESULT Run(Script* out) {
    for (;;) {
      Token t;
      if (!Next(&t)) return DISP_E_EXCEPTION;
      if (t.kind == Token::kEnd) return S_OK;
      ScriptRoot root;
      if (t.kind != Token::kWord || !RootOf(t.text, &root.root)) return DISP_E_EXCEPTION;
      if (!Expect(u"{")) return DISP_E_EXCEPTION;
      HRESULT hr = Body(&root.keys, nullptr, 1);
      if (FAILED(hr)) return hr;
      out->roots.push_back(std::move(root));
    }
  }

 private:
  static bool RootOf(const std::u16string& s, HKEY* out) {
    static const struct {
      const char16_t* a;
      const char16_t* b;
      HKEY key;
    } kRoots[] = {{u"HKCR", u"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
                  {u"HKCU", u"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
                  {u"HKLM", u"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
                  {u"HKU", u"HKEY_USERS", HKEY_USERS}};
    for (const auto& r : kRoots)
      if (Same(s, r.a) || Same(s, r.b)) {
        *out = r.key;
        return true;
      }
    return false;
  }

  // Reads a token; false for an unterminated quote.
  bool Next(Token* t) {
    while (pos_ < text_.size() && IsSpace(text_[pos_])) ++pos_;
    t->text.clear();
    if (pos_ >= text_.size()) {
      t->kind = Token::kEnd;
      return true;
    }
    if (text_[pos_] == u'\'') {
      t->kind = Token::kQuoted;
      ++pos_;
      for (;;) {
        if (pos_ >= text_.size()) return false;
        char16_t c = text_[pos_++];
        if (c == u'\'') {
          // A doubled quote stands for one quote: 'it''s' reads as it's.
          if (pos_ < text_.size() && text_[pos_] == u'\'') {
            t->text.push_back(u'\'');
            ++pos_;
            continue;
          }
          return true;
        }
        t->text.push_back(c);
      }
    }
    // A word ends only at white space, so a={ is one word and braces need space around them.
    t->kind = Token::kWord;
    while (pos_ < text_.size() && !IsSpace(text_[pos_])) t->text.push_back(text_[pos_++]);
    return true;
  }

  // Restores pos_, so the same token is read again by the following call to Next.
  bool Peek(Token* t) {
    size_t save = pos_;
    bool ok = Next(t);
    pos_ = save;
    return ok;
  }

  bool Expect(const char16_t* word) {
    Token t;
    return Next(&t) && t.kind == Token::kWord && t.text == word;
  }

  // Only unquoted tokens count, so a quoted '{' can serve as a name or as data.
  static bool IsPunct(const Token& t) {
    return t.kind == Token::kWord && (t.text == u"{" || t.text == u"}" || t.text == u"=");
  }

  // A backslash would name a path of several keys, and a zero would cut the name short when it is
  // passed on as a C string.
  static bool ValidName(const std::u16string& n) {
    if (n.empty() || n.size() > kMaxName) return false;
    for (char16_t c : n)
      if (c == u'\\' || c == 0) return false;
    return true;
  }

  // "<type> <value>".
  HRESULT Value(ScriptValue* v) {
    Token type, data;
    if (!Next(&type) || type.kind != Token::kWord || type.text.size() != 1) return DISP_E_EXCEPTION;
    if (!Next(&data) || data.kind == Token::kEnd || IsPunct(data)) return DISP_E_EXCEPTION;
    const std::u16string& s = data.text;
    switch (Fold(type.text[0])) {
      case u's':
      case u'e': {
        v->type = Fold(type.text[0]) == u's' ? REG_SZ : REG_EXPAND_SZ;
        for (char16_t c : s) PutChar(&v->data, c);
        PutChar(&v->data, 0);
        return S_OK;
      }
      case u'm': {
        v->type = REG_MULTI_SZ;
        for (size_t i = 0; i < s.size(); ++i) {
          // The two characters \0 separate strings: a\0b is stored as a, 0, b and then the two
          // closing zeros.
          if (s[i] == u'\\' && i + 1 < s.size() && s[i + 1] == u'0') {
            PutChar(&v->data, 0);
            ++i;
          } else {
            PutChar(&v->data, s[i]);
          }
        }
        PutChar(&v->data, 0);
        PutChar(&v->data, 0);
        return S_OK;
      }
      case u'd': {
        uint64_t n = 0;
        size_t i = 0;
        unsigned base = 10;
        // More than two characters are required, so a bare 0x falls through to decimal and fails
        // at the x.
        if (s.size() > 2 && s[0] == u'0' && Fold(s[1]) == u'x') {
          base = 16;
          i = 2;
        }
        if (i >= s.size()) return DISP_E_EXCEPTION;
        for (; i < s.size(); ++i) {
          int d = Digit(s[i]);
          if (d < 0 || unsigned(d) >= base) return DISP_E_EXCEPTION;
          n = n * base + unsigned(d);
          // Checked at each digit: n is at most 0xFFFFFFFF before the step, so the 64-bit product
          // cannot overflow.
          if (n > 0xFFFFFFFFull) return DISP_E_EXCEPTION;
        }
        v->type = REG_DWORD;
        // Least significant byte first: 0x12345678 is stored as 78 56 34 12.
        for (int k = 0; k < 4; ++k) v->data.push_back(BYTE(n >> (8 * k)));
        return S_OK;
      }
      case u'b': {
        // Two hex digits make one byte, so 0AFF gives 0A FF; empty data is accepted as zero bytes.
        if (s.size() % 2) return DISP_E_EXCEPTION;
        v->type = REG_BINARY;
        for (size_t i = 0; i < s.size(); i += 2) {
          int hi = Digit(s[i]), lo = Digit(s[i + 1]);
          if (hi < 0 || hi > 15 || lo < 0 || lo > 15) return DISP_E_EXCEPTION;
          v->data.push_back(BYTE(hi * 16 + lo));
        }
        return S_OK;
      }
      default:
        return DISP_E_EXCEPTION;
    }
  }

  static int Digit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    c = Fold(c);
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    return -1;
  }

  static void PutChar(std::vector<BYTE>* d, char16_t c) {
    d->push_back(BYTE(c & 0xFF));
    d->push_back(BYTE(c >> 8));
  }

  // Keys and values up to the closing brace.
  HRESULT Body(std::vector<ScriptKey>* keys, std::vector<ScriptValue>* values, int depth) {
    if (depth > kMaxDepth) return E_INVALIDARG;
    for (;;) {
      Token t;
      if (!Next(&t) || t.kind == Token::kEnd) return DISP_E_EXCEPTION;
      if (t.kind == Token::kWord && t.text == u"}") return S_OK;
      if (IsPunct(t)) return DISP_E_EXCEPTION;
      // Only the bare word starts a named value; a key called val has to be quoted.
      if (t.kind == Token::kWord && Same(t.text, u"val")) {
        if (!values) return DISP_E_EXCEPTION;  // values belong to keys, not roots
        Token name;
        if (!Next(&name) || name.kind == Token::kEnd || IsPunct(name) || name.text.size() > kMaxName)
          return DISP_E_EXCEPTION;
        if (!Expect(u"=")) return DISP_E_EXCEPTION;
        ScriptValue v;
        v.name = name.text;
        HRESULT hr = Value(&v);
        if (FAILED(hr)) return hr;
        values->push_back(std::move(v));
        continue;
      }
      ScriptKey key;
      if (t.kind == Token::kWord) {
        if (Same(t.text, u"ForceRemove")) key.flag = ScriptKey::kForceRemove;
        else if (Same(t.text, u"NoRemove")) key.flag = ScriptKey::kNoRemove;
        else if (Same(t.text, u"Delete")) key.flag = ScriptKey::kDelete;
        if (key.flag != ScriptKey::kNone && (!Next(&t) || t.kind == Token::kEnd || IsPunct(t)))
          return DISP_E_EXCEPTION;
      }
      if (!ValidName(t.text)) return DISP_E_EXCEPTION;
      key.name = t.text;
      Token after;
      // Both the value and the braces are optional, so the next token is only peeked at; if it is
      // neither, it belongs to the next entry.
      if (!Peek(&after)) return DISP_E_EXCEPTION;
      if (after.kind == Token::kWord && after.text == u"=") {
        Next(&after);
        // v.name stays empty, which makes this the key's default value.
        ScriptValue v;
        HRESULT hr = Value(&v);
        if (FAILED(hr)) return hr;
        key.values.push_back(std::move(v));
        if (!Peek(&after)) return DISP_E_EXCEPTION;
      }
      if (after.kind == Token::kWord && after.text == u"{") {
        Next(&after);
        HRESULT hr = Body(&key.keys, &key.values, depth + 1);
        if (FAILED(hr)) return hr;
      }
      keys->push_back(std::move(key));
    }
  }

  const std::u16string& text_;
  size_t pos_ = 0;
};

}  // namespace

// Doubles each quote so that Next reads the text back unchanged; the caller supplies the
// surrounding quotes. O'Brien becomes O''Brien.
std::u16string QuoteForScript(const std::u16string& s) {
  std::u16string out;
  for (char16_t c : s) {
    out.push_back(c);
    if (c == u'\'') out.push_back(u'\'');
  }
  return out;
}

HRESULT ParseRegistryScript(std::u16string_view text, const Replacements& replacements, Script* out) {
  if (!out) return E_POINTER;
  *out = Script{};
  if (text.size() > kMaxText) return E_INVALIDARG;
  std::u16string replaced;
  HRESULT hr = Replace(text, replacements, &replaced);
  if (FAILED(hr)) return hr;
  Parser p(replaced);
  hr = p.Run(out);
  // A failed parse may have stored finished roots already, so they are dropped.
  if (FAILED(hr)) *out = Script{};
  return hr;
}

}  // namespace zr::atl
