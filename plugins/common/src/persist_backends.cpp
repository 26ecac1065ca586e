// The storage places of the settings persistence: memory image on a stream, INI section,
// registry key, XML file.
#include <cctype>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "zr_persist.h"

namespace {

// Stores and fetches single settings fields in a stream, an INI section, a registry key or an XML
// file. The four classes share one Read and Write interface, in which the kind tells strings,
// scalars of at most eight bytes and raw binary apart. The stream ignores the key, so fields must
// be read in the order they were written; the others find a field by key and keep scalars as text
// through ZRVariantToText and ZRTextToVariant. XML fields gather in a document in memory, which is
// saved when the backend is destroyed.
std::string Lower(const char* s) {
  std::string r = s ? s : "";
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return r;
}

// A text of at most `cap - 1` bytes with its terminating zero into `dst`.
HRESULT PutText(const std::string& text, void* dst, DWORD cap) {
  // A text that does not fit is refused, not cut: a cap of 5 takes "abcd" but not "abcde".
  if (!dst || text.size() >= cap) return E_FAIL;
  std::memcpy(dst, text.c_str(), text.size() + 1);
  return S_OK;
}

HRESULT CheckScalar(const void* p, DWORD size) {
  // Eight bytes is the width of the VARIANT member the text conversions copy through.
  if (!p) return E_POINTER;
  return size == 0 || size > 8 ? E_INVALIDARG : S_OK;
}

// ---- the memory image, at the stream's position ----
class StreamPersistence final : public CZRPersistenceBase {
 public:
  // Holds a reference of its own, so the caller may release the stream while the backend lives.
  explicit StreamPersistence(IStream* s) : s_(s) { s_->AddRef(); }
  ~StreamPersistence() override { s_->Release(); }

  HRESULT Read(void* dst, DWORD size, LPCSTR, ZRPersistKind kind, VARTYPE) override {
    if (!dst) return E_POINTER;
    if (kind == ZRPK_STRING) {
      uint8_t le[4];
      HRESULT hr = Exact(le, 4);
      if (hr != S_OK) return hr;
      uint32_t n = uint32_t(le[0]) | uint32_t(le[1]) << 8 | uint32_t(le[2]) << 16 | uint32_t(le[3]) << 24;
      // The count comes from the image: it must leave room for the terminating zero.
      if (size == 0 || n >= size) return E_FAIL;
      hr = Exact(dst, n);
      if (hr != S_OK) return hr;
      static_cast<char*>(dst)[n] = 0;
      return S_OK;
    }
    if (kind == ZRPK_VARIANT && size > 8) return E_INVALIDARG;
    return Exact(dst, size);
  }

  HRESULT Write(const void* src, DWORD size, LPCSTR, ZRPersistKind kind, VARTYPE) override {
    if (!src) return E_POINTER;
    if (kind == ZRPK_STRING) {
      // For strings size is not consulted; src must end with a zero.
      size_t n = std::strlen(static_cast<const char*>(src));
      if (n > kZRMaxSettingsImage) return E_INVALIDARG;
      // The length goes first in little-endian order and the terminating zero is left out: "abc"
      // is stored as 03 00 00 00 61 62 63.
      uint8_t le[4] = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
      HRESULT hr = Put(le, 4);
      return FAILED(hr) ? hr : Put(src, ULONG(n));
    }
    if (kind == ZRPK_VARIANT && size > 8) return E_INVALIDARG;
    return Put(src, size);
  }

 private:
  // Exactly n bytes, or E_FAIL: an image that ends early does not read back.
  HRESULT Exact(void* dst, ULONG n) {
    if (n == 0) return S_OK;
    ULONG got = 0;
    HRESULT hr = s_->Read(dst, n, &got);
    if (FAILED(hr)) return hr;
    // IStream::Read can succeed with fewer bytes than asked for, so the count decides.
    return got == n ? S_OK : E_FAIL;
  }
  HRESULT Put(const void* src, ULONG n) {
    if (n == 0) return S_OK;
    ULONG done = 0;
    HRESULT hr = s_->Write(src, n, &done);
    if (FAILED(hr)) return hr;
    return done == n ? S_OK : STG_E_MEDIUMFULL;
  }

  IStream* s_;
};

// ---- one INI key per field ----
class IniPersistence final : public CZRPersistenceBase {
 public:
  IniPersistence(LPCSTR file, LPCSTR section) : file_(file ? file : ""), section_(section ? section : "") {}

  HRESULT Read(void* dst, DWORD size, LPCSTR key, ZRPersistKind kind, VARTYPE vt) override {
    if (kind == ZRPK_BINARY) return E_NOTIMPL;
    char buf[260];
    // A missing key and an empty value both arrive as an empty text. A string field then reads as
    // empty with S_OK, while a scalar fails below and leaves dst untouched.
    DWORD n = GetPrivateProfileStringA(section_.c_str(), key, "", buf, sizeof buf, file_.c_str());
    std::string text(buf, n);
    if (kind == ZRPK_STRING) return PutText(text, dst, size);
    if (HRESULT hr = CheckScalar(dst, size); FAILED(hr)) return hr;
    if (text.empty()) return E_FAIL;
    return ZRTextToVariant(text, vt, dst, size);
  }

  HRESULT Write(const void* src, DWORD size, LPCSTR key, ZRPersistKind kind, VARTYPE vt) override {
    if (kind == ZRPK_BINARY) return E_NOTIMPL;
    if (!src) return E_POINTER;
    // A store replaces the section.
    if (fresh_) {
      // A null key name deletes the whole section, so keys from an earlier store do not linger. It
      // must happen once, before the first key is written, or it would wipe fields just stored.
      if (!WritePrivateProfileStringA(section_.c_str(), nullptr, nullptr, file_.c_str())) return E_FAIL;
      fresh_ = false;
    }
    std::string text;
    if (kind == ZRPK_STRING) {
      text = static_cast<const char*>(src);
    } else {
      if (HRESULT hr = CheckScalar(src, size); FAILED(hr)) return hr;
      // An empty text is refused because Read could not turn it back into a scalar.
      if (!ZRVariantToText(src, size, vt, &text) || text.empty()) return E_FAIL;
    }
    return WritePrivateProfileStringA(section_.c_str(), key, text.c_str(), file_.c_str()) ? S_OK : E_FAIL;
  }

 private:
  std::string file_, section_;
  // True until the first Write has cleared the section.
  bool fresh_ = true;
};

// ---- one registry value per field ----
class RegPersistence final : public CZRPersistenceBase {
 public:
  // root stays the caller's; only the keys returned by Open are closed here.
  RegPersistence(HKEY root, LPCSTR path) : root_(root), path_(path ? path : "") {}

  HRESULT Read(void* dst, DWORD size, LPCSTR key, ZRPersistKind kind, VARTYPE vt) override {
    if (!dst) return E_POINTER;
    HKEY k = Open();
    if (!k) return E_FAIL;
    DWORD type = 0, bytes = 0;
    // Asks for type and size alone, so that a value of the wrong type or too large is turned down
    // before any data is copied.
    LSTATUS err = RegQueryValueExA(k, key, nullptr, &type, nullptr, &bytes);
    HRESULT hr = E_FAIL;
    if (err == ERROR_SUCCESS && kind == ZRPK_BINARY) {
      // A stored value shorter than size is accepted, and the rest of dst keeps its content.
      if (type == REG_BINARY && bytes <= size) {
        err = RegQueryValueExA(k, key, nullptr, &type, static_cast<BYTE*>(dst), &bytes);
        hr = err == ERROR_SUCCESS ? S_OK : E_FAIL;
      }
    } else if (err == ERROR_SUCCESS && type == REG_SZ && bytes <= kZRMaxSettingsImage) {
      // Registry strings may be stored without a terminating zero; the extra zeroed byte ends the
      // text in that case.
      std::vector<char> buf(bytes + 1, 0);
      DWORD n = bytes;
      if (RegQueryValueExA(k, key, nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &n) == ERROR_SUCCESS) {
        std::string text(buf.data());
        if (kind == ZRPK_STRING) {
          hr = PutText(text, dst, size);
        } else if (SUCCEEDED(hr = CheckScalar(dst, size))) {
          hr = text.empty() ? E_FAIL : ZRTextToVariant(text, vt, dst, size);
        }
      }
    }
    RegCloseKey(k);
    return hr;
  }

  HRESULT Write(const void* src, DWORD size, LPCSTR key, ZRPersistKind kind, VARTYPE vt) override {
    if (!src) return E_POINTER;
    std::string text;
    if (kind == ZRPK_STRING) {
      text = static_cast<const char*>(src);
    } else if (kind == ZRPK_VARIANT) {
      if (HRESULT hr = CheckScalar(src, size); FAILED(hr)) return hr;
      if (!ZRVariantToText(src, size, vt, &text) || text.empty()) return E_FAIL;
    }
    // Opened only after the text is ready, so a value that cannot be converted does not create the
    // key.
    HKEY k = Open();
    if (!k) return E_FAIL;
    // The REG_SZ size counts the terminating zero: "25" is stored with 3 bytes.
    LSTATUS err = kind == ZRPK_BINARY
                      ? RegSetValueExA(k, key, 0, REG_BINARY, static_cast<const BYTE*>(src), size)
                      : RegSetValueExA(k, key, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                       DWORD(text.size() + 1));
    RegCloseKey(k);
    return err == ERROR_SUCCESS ? S_OK : E_FAIL;
  }

 private:
  // Shared by Read and Write, so reading also creates a missing key and needs full access to it.
  HKEY Open() {
    HKEY k = nullptr;
    if (RegCreateKeyExA(root_, path_.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &k,
                        nullptr) != ERROR_SUCCESS)
      return nullptr;
    return k;
  }

  HKEY root_;
  std::string path_;
};

// ---- one element per field under <doc><PARAMETERS> ----
constexpr unsigned kXmlParse = pugi::parse_default & ~pugi::parse_ws_pcdata;

// Whether a text stands as the value of a quoted attribute for a strict parser: no '<', no
// quote of its kind, and every '&' a reference (the parser here lets a bare '&' through).
bool StrictAttribute(const std::string& t, char quote) {
  // "A&amp;B" passes; "A&B" fails because no ';' follows, and "A & B;" because " B" is not a known
  // reference.
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '<' || t[i] == quote) return false;
    if (t[i] != '&') continue;
    size_t end = t.find(';', i);
    if (end == std::string::npos) return false;
    std::string ref = t.substr(i + 1, end - i - 1);
    bool ok = ref == "amp" || ref == "lt" || ref == "gt" || ref == "quot" || ref == "apos";
    if (!ok && ref.size() > 1 && ref[0] == '#') {
      bool hex = ref[1] == 'x';
      // At least one digit must follow the prefix: "&#65;" and "&#x41;" pass, "&#x;" does not.
      ok = ref.size() > (hex ? 2u : 1u);
      for (size_t j = hex ? 2 : 1; j < ref.size() && ok; ++j)
        ok = hex ? std::isxdigit(static_cast<unsigned char>(ref[j])) : std::isdigit(static_cast<unsigned char>(ref[j]));
    }
    if (!ok) return false;
    // Continues after the reference, whose characters have been checked already.
    i = end;
  }
  return true;
}

class XmlPersistence final : public CZRPersistenceBase {
 public:
  XmlPersistence(LPCSTR file, LPCSTR title) : file_(file ? file : ""), title_(title ? title : "") {}
  ~XmlPersistence() override {
    // Only a backend that was opened for writing, with a title the template accepted, touches the
    // disk; one that read or was never used saves nothing.
    if (mode_ != kWriting || !ok_) return;
    // The folder chain first ('\' and '/' both separate; drive levels skipped); failures are
    // not reported.
    std::string path = file_;
    // For "C:\a\b.xml" the level "C:" is skipped, "C:\a" is created, and the file name is left
    // alone because no separator follows it. Starting at 1 passes over a leading separator.
    for (size_t i = 1; i < path.size(); ++i) {
      if (path[i] != '/' && path[i] != '\\') continue;
      std::string level = path.substr(0, i);
      if (level.empty() || level.back() == ':') continue;
      CreateDirectoryA(level.c_str(), nullptr);
    }
    doc_.save_file(file_.c_str(), "\t", pugi::format_default, pugi::encoding_utf8);
  }

  HRESULT Read(void* dst, DWORD size, LPCSTR key, ZRPersistKind kind, VARTYPE vt) override {
    if (!dst) return E_POINTER;
    if (HRESULT hr = Open(kReading); FAILED(hr)) return hr;
    std::string text;
    std::string want = Lower(key);
    // The direct child of the root is preferred; otherwise the first PARAMETERS element found
    // anywhere in the document serves.
    pugi::xml_node params = doc_.document_element().child("PARAMETERS");
    if (!params) params = doc_.find_node([](pugi::xml_node n) { return std::strcmp(n.name(), "PARAMETERS") == 0; });
    for (pugi::xml_node c : params.children()) {
      // Element names match without regard to ASCII case. The first match that has text wins, so
      // an empty duplicate ahead of it does no harm.
      if (c.type() != pugi::node_element || Lower(c.name()) != want) continue;
      text = c.text().get();
      if (!text.empty()) break;
    }
    // A missing string field reads as empty with S_OK; the other kinds fail, and dst keeps its
    // value.
    if (kind == ZRPK_STRING) return PutText(text, dst, size);
    if (text.empty()) return E_FAIL;
    if (kind == ZRPK_VARIANT) {
      if (HRESULT hr = CheckScalar(dst, size); FAILED(hr)) return hr;
      return ZRTextToVariant(text, vt, dst, size);
    }
    // Four Base64 characters carry three bytes, with the length rounded up to whole groups: 10
    // characters give (10 + 3) / 4 * 3 = 9 bytes of room.
    std::vector<uint8_t> bytes((text.size() + 3) / 4 * 3);
    ptrdiff_t n = CZRBase64Encoder::Decode(text.data(), text.size(), bytes.data(), bytes.size());
    // dst is written only after the decoded length is known to fit; fewer bytes than size are
    // accepted.
    if (n < 0 || size_t(n) > size) return E_FAIL;
    std::memcpy(dst, bytes.data(), size_t(n));
    return S_OK;
  }

  HRESULT Write(const void* src, DWORD size, LPCSTR key, ZRPersistKind kind, VARTYPE vt) override {
    if (!src) return E_POINTER;
    if (HRESULT hr = Open(kWriting); FAILED(hr)) return hr;
    std::string text;
    if (kind == ZRPK_STRING) {
      text = static_cast<const char*>(src);
    } else if (kind == ZRPK_VARIANT) {
      if (HRESULT hr = CheckScalar(src, size); FAILED(hr)) return hr;
      if (!ZRVariantToText(src, size, vt, &text) || text.empty()) return E_FAIL;
    } else {
      CZRBase64Encoder enc;
      enc.Encode(static_cast<const uint8_t*>(src), size, text);
      enc.Finish(text);
    }
    pugi::xml_node root = doc_.document_element();
    pugi::xml_node params = root.child("PARAMETERS");
    // The first Write creates the element and later ones find it, so fields stand in the order
    // they were written. A key written twice gives two elements.
    if (!params) params = root.append_child("PARAMETERS");
    pugi::xml_node e = params ? params.append_child(key) : pugi::xml_node();
    if (!e || !e.text().set(text.c_str())) return E_FAIL;
    return S_OK;
  }

 private:
  // The first Read or Write fixes the direction for the life of the object; a call the other way
  // then fails in Open.
  enum Mode { kNone, kReading, kWriting };

  HRESULT Open(Mode want) {
    // The document is loaded once and the outcome kept in ok_, so a file that failed to load fails
    // each later Read without another attempt.
    if (mode_ == kNone) {
      mode_ = want;
      if (want == kReading) {
        ok_ = bool(doc_.load_file(file_.c_str(), kXmlParse));
      } else {
        // The title goes in as it is: one that breaks the template fails every write.
        std::string t = "<?xml version='1.0'?>\n<doc title='" + title_ + "'>\n</doc>\n";
        ok_ = StrictAttribute(title_, '\'') && bool(doc_.load_string(t.c_str(), kXmlParse)) &&
              std::strcmp(doc_.document_element().name(), "doc") == 0;
      }
    }
    return mode_ == want && ok_ ? S_OK : E_FAIL;
  }

  std::string file_, title_;
  pugi::xml_document doc_;
  Mode mode_ = kNone;
  bool ok_ = false;
};

}  // namespace

// A null stream and a failed allocation both give null, which Run reports as E_OUTOFMEMORY.
IZRPersistence* ZRNewStreamPersistence(IStream* stream) {
  return stream ? new (std::nothrow) StreamPersistence(stream) : nullptr;
}
IZRPersistence* ZRNewIniFilePersistence(LPCSTR file, LPCSTR section) {
  return new (std::nothrow) IniPersistence(file, section);
}
IZRPersistence* ZRNewXMLFilePersistence(LPCSTR file, LPCSTR title) {
  return new (std::nothrow) XmlPersistence(file, title);
}
IZRPersistence* ZRNewRegReadablePersistence(HKEY root, LPCSTR keyPath) {
  return new (std::nothrow) RegPersistence(root, keyPath);
}

// Parses the whole file and discards the document. A file that is missing or unreadable counts as
// not XML.
bool ZRIsXMLFile(LPCSTR file) {
  if (!file) return false;
  pugi::xml_document doc;
  return bool(doc.load_file(file, kXmlParse));
}
