// Writing and reading settings texts: the tag reader, the walk over elements, the parameter and
// object-element writers and readers.
#include "media/settings_serialize.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <climits>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "media/settings_param_bag.h"

// Turns settings into tag text and back, with the bytes passing through the derived class's Write
// and Read. The parameter and object writers build whole lines in memory and send them through
// WriteLine as 16-bit characters. Reading starts with BeginRead, which fixes the character width
// in m_wide and makes the first inner tag current in m_tag. The typed parameter readers examine
// that tag without moving on; NextTag advances, while ReadObjectTag consumes its element up to the
// end tag. S_FALSE means no match or no more data, and failures keep their own codes.
const WCHAR kSettingsDataPrefix[] = u"DATA:application/x-oleobject;BASE64,";
const CLSID kSettingsMjpegCompressor = {0xB80AB0A0, 0x7416, 0x11D2, {0x9E, 0xEB, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};

namespace {

// The BYTE cast keeps a char above 127 from being sign-extended: 0xE9 becomes 0x00E9, not 0xFFE9.
std::u16string Widen(const char* text) {
  std::u16string out;
  for (; *text; ++text) out.push_back(WCHAR(BYTE(*text)));
  return out;
}

// The copy comes from CoTaskMemAlloc because callers of ReadParam and ReadObjectTag free it with
// CoTaskMemFree. Null means out of memory; `text` must not be null.
LPWSTR CopyText(LPCWSTR text) {
  size_t n = std::char_traits<char16_t>::length(text);
  auto* out = static_cast<LPWSTR>(CoTaskMemAlloc((n + 1) * sizeof(WCHAR)));
  if (out) std::memcpy(out, text, (n + 1) * sizeof(WCHAR));
  return out;
}

// The characters of a value as ASCII, up to the first that is not.
std::string Narrow(LPCWSTR text) {
  // A null text gives an empty string, so the parsers built on this return 0 for it.
  std::string out;
  for (; text && *text && *text < 128; ++text) out.push_back(char(*text));
  return out;
}

const char* SkipSpace(const char* p) {
  while (*p && IsSettingsSpace(WCHAR(BYTE(*p)))) ++p;
  return p;
}

// The magnitude is compared before the sign is applied, since the negative range reaches one
// further: 2147483648 gives 0x7FFFFFFF when positive, but exactly INT32_MIN when negative.
LONG Saturate(bool negative, unsigned long long magnitude) {
  if (negative) return magnitude > 0x80000000ull ? LONG(INT32_MIN) : LONG(-static_cast<long long>(magnitude));
  return magnitude > 0x7FFFFFFFull ? LONG(0x7FFFFFFF) : LONG(magnitude);
}

LONG ParseWithBase(LPCWSTR text, bool prefixBase) {
  std::string s = Narrow(text);
  const char* p = SkipSpace(s.c_str());
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int base = 10;
  // With prefixes allowed, "0x10" gives 16 and "010" gives 8. An "0x" without a hexadecimal digit
  // after it falls to octal and gives 0, because parsing stops at the x.
  if (prefixBase && p[0] == '0') {
    if ((p[1] == 'x' || p[1] == 'X') && std::isxdigit(BYTE(p[2]))) {
      base = 16;
      p += 2;
    } else {
      base = 8;
    }
  }
  unsigned long long magnitude = 0;
  for (;; ++p) {
    int d;
    if (*p >= '0' && *p <= '9') d = *p - '0';
    else if (*p >= 'a' && *p <= 'f') d = *p - 'a' + 10;
    else if (*p >= 'A' && *p <= 'F') d = *p - 'A' + 10;
    else break;
    // A digit outside the base ends the number like any other character, so "08" read as octal
    // gives 0 and "12ab" read as decimal gives 12.
    if (d >= base) break;
    // The cap leaves at most 36 bits before a multiplication by 16 or less, so the 64-bit
    // magnitude cannot overflow. Later digits are still consumed but no longer change it.
    if (magnitude <= 0xFFFFFFFFFull) magnitude = magnitude * base + d;  // past any 32-bit value: saturated
  }
  return Saturate(negative, magnitude);
}

}  // namespace

namespace settings_text {

LONG ParseDecimal(LPCWSTR text) { return ParseWithBase(text, false); }

LONG ParseInteger(LPCWSTR text) { return ParseWithBase(text, true); }

BOOL ParseBool(LPCWSTR text) {
  if (SettingsNameEquals(text, u"TRUE") || SettingsNameEquals(text, u"YES") || SettingsNameEquals(text, u"ON"))
    return TRUE;
  // Numbers here are decimal without prefixes: "0x10" stops after its 0 and is FALSE. Words such
  // as "false" have no digits and are FALSE too.
  return ParseDecimal(text) != 0;
}

double ParseDouble(LPCWSTR text) {
  std::string s = Narrow(text);
  const char* p = SkipSpace(s.c_str());
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  // Digits, point and exponent only: no "inf", "nan" or hexadecimal forms.
  const char* end = p;
  while (std::isdigit(BYTE(*end))) ++end;
  if (*end == '.') {
    ++end;
    while (std::isdigit(BYTE(*end))) ++end;
  }
  // Needs at least one digit: "." gives 0, while "5." and ".5" go on.
  if (end == p || (end == p + 1 && *p == '.')) return 0;
  // The exponent is taken only when a digit follows it; "2e+" therefore ends before the e and
  // gives 2.
  if (*end == 'e' || *end == 'E') {
    const char* e = end + 1;
    if (*e == '+' || *e == '-') ++e;
    if (std::isdigit(BYTE(*e))) {
      while (std::isdigit(BYTE(*e))) ++e;
      end = e;
    }
  }
  double value = 0;
  auto r = std::from_chars(p, end, value, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // from_chars leaves the value alone; take the limit the text heads for.
    const char* e = std::find_if(p, end, [](char c) { return c == 'e' || c == 'E'; });
    value = e != end && e[1] == '-' ? 0.0 : HUGE_VAL;
  }
  return negative ? -value : value;
}

}  // namespace settings_text

CSerialize::~CSerialize() = default;

// ---- writing ----

HRESULT CSerialize::WriteStringA(LPCSTR text) {
  if (!text) return E_POINTER;
  ULONG count = ULONG(std::strlen(text));
  ULONG written = 0;
  HRESULT hr = Write(text, count, &written);
  if (FAILED(hr)) return hr;
  return written < count ? E_FAIL : S_OK;
}

HRESULT CSerialize::WriteString(LPCWSTR text) {
  if (!text) return E_POINTER;
  return WriteLine(text);
}

HRESULT CSerialize::WriteLine(const std::u16string& line) {
  std::vector<BYTE> bytes;
  try {
    // Reserving the full size keeps the push_back calls below from allocating, so running out of
    // memory can only happen inside this try.
    bytes.reserve(line.size() * 2);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  for (WCHAR ch : line) {
    // Low byte first, whatever the machine's byte order: u'A' goes out as 41 00.
    bytes.push_back(BYTE(ch & 0xFF));
    bytes.push_back(BYTE(ch >> 8));
  }
  ULONG written = 0;
  HRESULT hr = Write(bytes.data(), ULONG(bytes.size()), &written);
  if (FAILED(hr)) return hr;
  return written < bytes.size() ? E_FAIL : S_OK;
}

// The reader takes no escapes: a value runs to the next quote of the kind that opened it. A value
// with double quotes is written in single quotes; one with both kinds cannot be written.
HRESULT CSerialize::AppendAttribute(std::u16string& line, LPCWSTR name, LPCWSTR value) {
  // `value` must not be null; the callers check that first. For example, 5" disc is written as '5"
  // disc'.
  std::u16string_view v(value);
  char16_t quote = u'"';
  if (v.find(u'"') != v.npos) {
    if (v.find(u'\'') != v.npos) return E_INVALIDARG;
    quote = u'\'';
  }
  try {
    line.append(u" ").append(name).append(u"=").append(1, quote).append(v).append(1, quote);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT CSerialize::WriteParam(LPCWSTR name, LPCWSTR value) {
  if (!name || !value) return E_POINTER;
  std::u16string line;
  try {
    // Room for both texts and the fixed markup. The line reaches Write only once complete, so a
    // value that AppendAttribute refuses leaves nothing in the output.
    line.reserve(std::char_traits<char16_t>::length(name) + std::char_traits<char16_t>::length(value) + 256);
    line.append(u"<PARAM");
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  HRESULT hr = AppendAttribute(line, u"name", name);
  if (SUCCEEDED(hr)) hr = AppendAttribute(line, u"value", value);
  if (FAILED(hr)) return hr;
  try {
    line.append(u"/>\r\n");
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return WriteLine(line);
}

// ParseBool accepts both words: "true" matches TRUE without regard to case, and "false" has no
// digits and so parses as 0.
HRESULT CSerialize::WriteParamBool(LPCWSTR name, BOOL value) { return WriteParam(name, value ? u"true" : u"false"); }

HRESULT CSerialize::WriteParamInt(LPCWSTR name, LONG value) {
  return WriteParam(name, Widen(std::to_string(value).c_str()).c_str());
}

HRESULT CSerialize::WriteParamDouble(LPCWSTR name, double value) {
  // Six significant digits are kept, so 0.123456789 is stored as 0.123457 and reads back as that.
  // One place of the buffer stays free for the terminator.
  char text[64];
  // Locale-free "%g".
  auto r = std::to_chars(text, text + sizeof text - 1, value, std::chars_format::general, 6);
  *r.ptr = 0;
  return WriteParam(name, Widen(text).c_str());
}

HRESULT CSerialize::WriteObjectTag(LPCWSTR element, LPCWSTR moniker, IUnknown* object) {
  if (!element) return E_POINTER;
  CParamBag bag;
  if (object) {
    // The state is captured before anything is written, so an object that fails to save adds
    // nothing to the text. Without an object the bag stays empty and the element carries at most a
    // moniker.
    HRESULT hr = bag.SaveFromObject(object);
    if (FAILED(hr)) return hr;
  }
  return WriteObjectTagTo(element, moniker, bag);
}

HRESULT CSerialize::WriteObjectTagTo(LPCWSTR element, LPCWSTR moniker, CParamBag& bag) {
  std::u16string line;
  try {
    line.append(u"<").append(element);
    if (!IsEqualGUID(bag.GetClassID(), GUID_NULL)) {
      // The braced form takes 38 characters and a terminator. It contains no quotes, so it needs
      // no AppendAttribute, and its opening brace is what ReadObjectTag looks for.
      WCHAR clsid[40];
      StringFromGUID2(bag.GetClassID(), clsid, 40);
      line.append(u" clsid=\"").append(clsid).append(u"\"");
    }
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  HRESULT hr = moniker ? AppendAttribute(line, u"moniker", moniker) : S_OK;
  if (SUCCEEDED(hr) && bag.GetData()) hr = AppendAttribute(line, u"data", bag.GetData());
  if (FAILED(hr)) return hr;
  try {
    line.append(u">\r\n");
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  // From here on the element is open in the output; a later failure returns with its end tag
  // unwritten. The end tag is written even without parameters, because ReadObjectTag accepts a
  // start tag only, not an empty element.
  hr = WriteLine(line);
  if (FAILED(hr)) return hr;
  for (size_t i = 0; i < bag.Count(); ++i) {
    // Pairs without value are written with an empty one.
    hr = WriteParam(bag.NameAt(i), bag.ValueAt(i) ? bag.ValueAt(i) : u"");
    if (FAILED(hr)) return hr;
  }
  try {
    line.assign(u"</").append(element).append(u">\r\n");
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return WriteLine(line);
}

HRESULT CSerialize::WriteMonikerObjectTag(LPCWSTR element, IMoniker* moniker, IUnknown* object) {
  LPOLESTR name = nullptr;
  if (moniker) {
    HRESULT hr = moniker->GetDisplayName(nullptr, nullptr, &name);
    if (FAILED(hr)) return hr;
  }
  HRESULT hr = WriteObjectTag(element, name, object);
  // Reached whether or not the writing succeeded, since the display name belongs to this method.
  // Without a moniker it is null, which CoTaskMemFree ignores.
  CoTaskMemFree(name);
  return hr;
}

// ---- reading ----

HRESULT CSerialize::ReadChar(WCHAR* ch) {
  BYTE bytes[2] = {0, 0};
  ULONG want = m_wide ? 2 : 1;
  ULONG got = 0;
  HRESULT hr = Read(bytes, want, &got);
  if (hr != S_OK) return FAILED(hr) ? hr : S_FALSE;
  // Half of a 16-bit character at the end of the data counts as the end, and `ch` stays unchanged.
  if (got < want) return S_FALSE;
  *ch = m_wide ? WCHAR(bytes[0] | bytes[1] << 8) : WCHAR(bytes[0]);
  return S_OK;
}

HRESULT CSerialize::ReadTag(CSerializeTag* tag) {
  CSerializeTag& t = tag ? *tag : m_tag;
  t.Clear();
  WCHAR ch = 0;
  HRESULT hr;
  do {
    // Everything before the next "<" is dropped, line breaks and text between elements included.
    hr = ReadChar(&ch);
    if (hr != S_OK) return hr;
  } while (ch != u'<');

  auto fail = [&](HRESULT result) {
    t.Clear();
    return result;
  };
  CTString text;
  hr = ReadChar(&ch);
  if (hr != S_OK) return fail(hr);
  while (!IsSettingsSpace(ch) && ch != u'>') {
    // Zero characters are left out of names and values, which are later handled as zero-terminated
    // texts.
    if (ch && !text.Append(ch)) return fail(E_OUTOFMEMORY);
    hr = ReadChar(&ch);
    if (hr != S_OK) return fail(hr);
  }
  bool end = text.Length() && text.c_str()[0] == u'/';
  if (!t.SetName(text.c_str() + (end ? 1 : 0))) return fail(E_OUTOFMEMORY);
  t.SetKind(end ? CSerializeTag::kEnd : CSerializeTag::kStart);

  CTString value;
  for (;;) {
    // At the top of each pass `ch` is already read but not yet handled. Each branch below keeps to
    // this, so attributes need no space between them: a="1"b="2" gives two.
    while (IsSettingsSpace(ch)) {
      hr = ReadChar(&ch);
      if (hr != S_OK) return fail(hr);
    }
    if (ch == u'>') return S_OK;
    text.Clear();
    do {
      if (ch && !text.Append(ch)) return fail(E_OUTOFMEMORY);
      hr = ReadChar(&ch);
      if (hr != S_OK) return fail(hr);
    } while (!IsSettingsSpace(ch) && ch != u'>' && ch != u'=');
    while (IsSettingsSpace(ch)) {
      hr = ReadChar(&ch);
      if (hr != S_OK) return fail(hr);
    }
    if (ch == u'=') {
      do {
        hr = ReadChar(&ch);
        if (hr != S_OK) return fail(hr);
      } while (IsSettingsSpace(ch));
      if (ch != u'"' && ch != u'\'') return fail(S_FALSE);
      WCHAR quote = ch;
      value.Clear();
      // Only the opening kind of quote ends the value; spaces, ">" and the other quote belong to
      // it, so "a>b" is read whole.
      for (;;) {
        hr = ReadChar(&ch);
        if (hr != S_OK) return fail(hr);
        if (ch == quote) break;
        if (ch && !value.Append(ch)) return fail(E_OUTOFMEMORY);
      }
      hr = ReadChar(&ch);
      if (hr != S_OK) return fail(hr);
      if (!t.SetAttribute(text.c_str(), value.c_str())) return fail(E_OUTOFMEMORY);
    } else if (text.str() == u"/" && ch == u'>') {
      // A lone slash before ">" turns a start tag into an empty element and is not stored as an
      // attribute. An end tag keeps its kind.
      if (t.GetKind() == CSerializeTag::kStart) t.SetKind(CSerializeTag::kEmpty);
    } else if (!t.SetAttribute(text.c_str(), nullptr)) {
      return fail(E_OUTOFMEMORY);
    }
  }
}

HRESULT CSerialize::SkipElement(LPCWSTR name, CSerializeTag* tag) {
  CSerializeTag& t = tag ? *tag : m_tag;
  // The names of the open elements, innermost last: nesting costs no stack.
  std::vector<std::u16string> open;
  try {
    // The name is copied before the first ReadTag, which clears a tag that `name` may point into.
    open.emplace_back(name ? name : u"");
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  for (;;) {
    HRESULT hr = ReadTag(&t);
    if (hr != S_OK) return hr;
    // Only the innermost open element can be closed. Skipping a over <b></b></a> pushes b, pops b,
    // then pops a; an end tag that does not match is passed over, and empty elements are not
    // pushed.
    if (t.GetKind() == CSerializeTag::kEnd && SettingsNameEquals(t.Name(), open.back().c_str())) {
      open.pop_back();
      if (open.empty()) return S_OK;
    } else if (t.GetKind() == CSerializeTag::kStart) {
      try {
        open.emplace_back(t.Name());
      } catch (const std::bad_alloc&) {
        t.Clear();
        return E_OUTOFMEMORY;
      }
    }
  }
}

HRESULT CSerialize::FindRoot(LPCWSTR root, CSerializeTag* tag) {
  CSerializeTag& t = tag ? *tag : m_tag;
  m_wide = false;
  for (;;) {
    HRESULT hr = ReadTag(&t);
    if (hr != S_OK) return hr;
    if ((t.GetKind() == CSerializeTag::kStart || t.GetKind() == CSerializeTag::kEmpty) &&
        SettingsNameEquals(t.Name(), root))
      return S_OK;
    if (t.GetKind() == CSerializeTag::kStart) {
      std::u16string name;
      try {
        name = t.Name();
      } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
      }
      // Foreign elements are skipped whole, so a tag with the root's name nested inside one is not
      // taken for the root.
      hr = SkipElement(name.c_str(), &t);
      if (hr != S_OK) return hr;
    }
  }
}

HRESULT CSerialize::BeginRead(LPCWSTR root, LONG highestVersion) {
  m_tag.Clear();
  HRESULT hr = FindRoot(root);
  if (hr != S_OK) return hr;
  const CSerializeAttribute* version = m_tag.FindAttribute(u"version");
  if (!version || !version->HasValue()) return S_FALSE;
  LONG number = settings_text::ParseDecimal(version->Value());
  // Must be set between the root tag and the next read. The 8-bit CR LF after the root is then
  // read as the single character 0x0A0D, which ReadTag drops while looking for "<". Its two bytes
  // keep the 16-bit characters aligned.
  m_wide = number != 1;
  if (number > highestVersion) return S_FALSE;
  return ReadTag();
}

HRESULT CSerialize::NextTag(LPCWSTR parent) {
  // The end tag is first delivered with S_OK as the current tag; the following call gives S_FALSE
  // without reading, so an outer loop can still see where it stands.
  if (m_tag.Is(CSerializeTag::kEnd, parent)) return S_FALSE;
  if (m_tag.GetKind() == CSerializeTag::kStart) {
    std::u16string name;
    try {
      name = m_tag.Name();
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    HRESULT hr = SkipElement(name.c_str());
    if (hr != S_OK) return hr;
  }
  return ReadTag();
}

HRESULT CSerialize::ReadParam(LPCWSTR name, LPWSTR* value) {
  LPCWSTR text = nullptr;
  if (!m_tag.Is(CSerializeTag::kEmpty, u"PARAM")) return S_FALSE;
  const CSerializeAttribute* n = m_tag.FindAttribute(u"name");
  if (!n || !n->HasValue() || !SettingsNameEquals(n->Value(), name)) return S_FALSE;
  const CSerializeAttribute* v = m_tag.FindAttribute(u"value");
  // An attribute without a value counts as missing, but value="" is a value and yields an empty
  // text.
  if (!v || !v->HasValue()) return S_FALSE;
  text = v->Value();
  if (!value) return E_POINTER;
  LPWSTR copy = CopyText(text);
  if (!copy) return E_OUTOFMEMORY;
  *value = copy;
  return S_OK;
}

namespace {

// Reads a parameter's text and hands it to `parse`.
template <class T, class F>
HRESULT ReadTyped(CSerialize& s, LPCWSTR name, T* out, F parse) {
  if (!out) return E_POINTER;
  LPWSTR text = nullptr;
  HRESULT hr = s.ReadParam(name, &text);
  if (hr != S_OK) return hr;
  *out = parse(text);
  CoTaskMemFree(text);
  return S_OK;
}

}  // namespace

HRESULT CSerialize::ReadParamBool(LPCWSTR name, BOOL* value) {
  return ReadTyped(*this, name, value, settings_text::ParseBool);
}

HRESULT CSerialize::ReadParamInt(LPCWSTR name, LONG* value) {
  return ReadTyped(*this, name, value, settings_text::ParseInteger);
}

HRESULT CSerialize::ReadParamDouble(LPCWSTR name, double* value) {
  return ReadTyped(*this, name, value, settings_text::ParseDouble);
}

HRESULT CSerialize::ReadParamBSTR(LPCWSTR name, BSTR* value) {
  if (!value) return E_POINTER;
  LPWSTR text = nullptr;
  HRESULT hr = ReadParam(name, &text);
  if (hr != S_OK) return hr;
  BSTR b = SysAllocString(text);
  CoTaskMemFree(text);
  if (!b) return E_OUTOFMEMORY;
  *value = b;
  return S_OK;
}

HRESULT CSerialize::ReadObjectTag(LPCWSTR element, LPWSTR* moniker, CParamBag* bag) {
  if (!bag) return E_POINTER;
  if (moniker) *moniker = nullptr;
  bag->Clear();
  if (!m_tag.Is(CSerializeTag::kStart, element)) return S_FALSE;

  auto fail = [&](HRESULT hr) {
    if (moniker) {
      CoTaskMemFree(*moniker);
      *moniker = nullptr;
    }
    bag->Clear();
    return hr;
  };
  const CSerializeAttribute* a = m_tag.FindAttribute(u"moniker");
  if (a && a->HasValue() && moniker) {
    *moniker = CopyText(a->Value());
    if (!*moniker) return fail(E_OUTOFMEMORY);
  }
  a = m_tag.FindAttribute(u"clsid");
  if (a && a->HasValue()) {
    CLSID clsid = GUID_NULL;
    // CLSIDFromString also takes program names; the brace test limits this to written-out ids. A
    // text that does not parse leaves the class at GUID_NULL and reading goes on.
    if (a->Value()[0] == u'{' && SUCCEEDED(CLSIDFromString(a->Value(), &clsid))) bag->SetClassID(clsid);
  }
  a = m_tag.FindAttribute(u"data");
  if (a && !bag->SetData(a->Value())) return fail(E_OUTOFMEMORY);

  HRESULT hr = ReadTag();
  if (FAILED(hr)) return fail(hr);
  // Data that ends inside the element is accepted with what was gathered so far; only failure
  // codes empty the bag.
  if (hr == S_FALSE) return S_OK;
  for (;;) {
    if (m_tag.GetKind() == CSerializeTag::kEmpty && SettingsNameEquals(m_tag.Name(), u"PARAM")) {
      const CSerializeAttribute* n = m_tag.FindAttribute(u"name");
      const CSerializeAttribute* v = m_tag.FindAttribute(u"value");
      if (n && n->HasValue() && v && v->HasValue() && !bag->SetValue(n->Value(), v->Value()))
        return fail(E_OUTOFMEMORY);
    }
    // Steps past the parameter, or skips a foreign child element with all its content. Repeated
    // parameter names replace the earlier value in the bag.
    hr = NextTag(element);
    if (hr == S_FALSE) return S_OK;
    if (FAILED(hr)) return fail(hr);
  }
}

// ---- which objects can be saved ----

HRESULT CanSaveObject(IUnknown* object) {
  if (!object) return E_POINTER;
  // All three interfaces derive from IPersist, so one pointer type serves for GetClassID. The
  // first one the object offers decides, and the rest are not asked.
  for (const IID* iid : {&IID_IPersistPropertyBag, &IID_IPersistStream, &IID_IPersistStreamInit}) {
    IPersist* persist = nullptr;
    if (FAILED(object->QueryInterface(*iid, reinterpret_cast<void**>(&persist))) || !persist) continue;
    CLSID clsid = GUID_NULL;
    HRESULT hr = persist->GetClassID(&clsid);
    persist->Release();
    // A failing GetClassID still counts as savable; only a class id known to be the MJPEG
    // compressor is turned down.
    return SUCCEEDED(hr) && IsEqualCLSID(clsid, kSettingsMjpegCompressor) ? S_FALSE : S_OK;
  }
  return S_FALSE;
}
