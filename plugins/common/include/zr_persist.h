// Filter settings persistence: a filter describes its settings once, as an ordered list of named
// fields in IZRSerializable::Serialize; CZRPersistenceImpl stores and loads that list to and from
// a memory image (memory, stream, binary file, one registry value), an INI section, an XML file
// or a registry key with one value per field.
//
// The memory image is the concatenation of the fields in Serialize order: a text as a 32-bit
// little-endian byte count and its bytes, any other field as its bytes. No header, no names.
#pragma once

#include <windows.h>

#include <objidl.h>
#include <oleauto.h>

#include <cstdint>
#include <string>

enum ZRPersistKind { ZRPK_VARIANT = 0, ZRPK_STRING = 1, ZRPK_BINARY = 2 };

// Field transfer of one storage place. Read and Write take the field's bytes, its size, the key
// name, the kind and, for ZRPK_VARIANT, the VARIANT type. For ZRPK_STRING, Write takes a
// zero-terminated text (size unused) and Read a destination of `size` bytes, which must hold the
// stored text and its terminating zero (else E_FAIL, nothing written).
struct IZRPersistence {
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  virtual HRESULT Read(void* dst, DWORD size, LPCSTR key, ZRPersistKind kind, VARTYPE vt) = 0;
  virtual HRESULT Write(const void* src, DWORD size, LPCSTR key, ZRPersistKind kind, VARTYPE vt) = 0;
  virtual ~IZRPersistence() = default;
};

// A plain (not interlocked) count starting at 0; the last Release deletes.
class CZRPersistenceBase : public IZRPersistence {
 public:
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }

 private:
  ULONG refs_ = 0;
};

// The mode of one serialisation and its backend (one reference held).
class CZRArchive {
 public:
  CZRArchive(IZRPersistence* p, bool loading) : p_(p), loading_(loading) {
    if (p_) p_->AddRef();
  }
  ~CZRArchive() {
    if (p_) p_->Release();
  }
  CZRArchive(const CZRArchive&) = delete;
  CZRArchive& operator=(const CZRArchive&) = delete;

  bool IsStoring() const { return !loading_; }
  IZRPersistence* GetPersistence() const { return p_; }

  // One field each way: stored from, or loaded into, the variable.
  HRESULT Exchange(LPCSTR key, LONG& v) { return Scalar(key, &v, sizeof v, VT_I4); }
  HRESULT Exchange(LPCSTR key, double& v) { return Scalar(key, &v, sizeof v, VT_R8); }
  HRESULT Exchange(LPCSTR key, VARIANT_BOOL& v) { return Scalar(key, &v, sizeof v, VT_BOOL); }
  // A text in a buffer of `capacity` bytes (terminating zero included).
  HRESULT ExchangeText(LPCSTR key, char* text, DWORD capacity) {
    return loading_ ? p_->Read(text, capacity, key, ZRPK_STRING, VT_EMPTY)
                    : p_->Write(text, capacity, key, ZRPK_STRING, VT_EMPTY);
  }
  HRESULT ExchangeBinary(LPCSTR key, void* data, DWORD size) {
    return loading_ ? p_->Read(data, size, key, ZRPK_BINARY, VT_EMPTY)
                    : p_->Write(data, size, key, ZRPK_BINARY, VT_EMPTY);
  }

 private:
  HRESULT Scalar(LPCSTR key, void* v, DWORD size, VARTYPE vt) {
    return loading_ ? p_->Read(v, size, key, ZRPK_VARIANT, vt) : p_->Write(v, size, key, ZRPK_VARIANT, vt);
  }

  IZRPersistence* p_;
  bool loading_;
};

// What a filter implements: store its fields when the archive stores, load them (same order, same
// arguments) when it loads. A loading Serialize should take the values only when every field read
// and is valid, so that a failed load changes nothing.
struct IZRSerializable {
  virtual HRESULT Serialize(CZRArchive& ar) = 0;

 protected:
  ~IZRSerializable() = default;
};

// The failure of one step inside the persistence operations; it never leaves them.
struct CZRHRFailedException {
  HRESULT hr;
};

// Largest settings image or file the loaders take.
inline constexpr DWORD kZRMaxSettingsImage = 1u << 20;

class CZRPersistenceImpl {
 public:
  virtual ~CZRPersistenceImpl() = default;
  virtual HRESULT SaveToFile(LPCWSTR file, IZRSerializable* s);
  virtual HRESULT LoadFromFile(LPCWSTR file, IZRSerializable* s);
  virtual HRESULT SaveToIniFile(LPCSTR file, LPCSTR section, IZRSerializable* s);
  virtual HRESULT LoadFromIniFile(LPCSTR file, LPCSTR section, IZRSerializable* s);
  virtual HRESULT SaveToXMLFile(LPCSTR file, LPCSTR title, IZRSerializable* s);
  virtual HRESULT LoadFromXMLFile(LPCSTR file, LPCSTR title, IZRSerializable* s);
  virtual HRESULT SaveToRegistryValue(HKEY root, LPCSTR keyPath, LPCSTR valueName, IZRSerializable* s);
  virtual HRESULT LoadFromRegistryValue(HKEY root, LPCSTR keyPath, LPCSTR valueName, IZRSerializable* s);
  virtual HRESULT SaveToRegistry(HKEY root, LPCSTR keyPath, IZRSerializable* s);
  virtual HRESULT LoadFromRegistry(HKEY root, LPCSTR keyPath, IZRSerializable* s);
  // The source must hold GetImageSize bytes; a load that does not use exactly them fails.
  virtual HRESULT LoadFromMemory(const void* src, IZRSerializable* s);
  virtual HRESULT SaveToMemory(void* dst, IZRSerializable* s);
  // Into a buffer of capacity bytes: an image that does not fit fails with
  // ERROR_INSUFFICIENT_BUFFER and writes nothing; written is the image's size either way.
  HRESULT SaveToBuffer(void* dst, uint64_t capacity, uint64_t* written, IZRSerializable* s);
  virtual HRESULT SaveToStream(IStream* stream, IZRSerializable* s);
  virtual HRESULT LoadFromStream(IStream* stream, IZRSerializable* s);

  // Size of the memory image; 0 when it cannot be made.
  uint64_t GetImageSize(IZRSerializable* s);

 private:
  // The image in a new memory stream, rewound; the serialisation's failure is the result.
  HRESULT StoreImage(IZRSerializable* s, IStream** out, uint64_t* size);
  // Loads from a stream of `size` bytes at its start; every byte must be used.
  HRESULT LoadImage(IStream* stream, uint64_t size, IZRSerializable* s);
};

// The backends (each a CZRPersistenceBase, count 0 when made).
IZRPersistence* ZRNewStreamPersistence(IStream* stream);
IZRPersistence* ZRNewIniFilePersistence(LPCSTR file, LPCSTR section);
IZRPersistence* ZRNewXMLFilePersistence(LPCSTR file, LPCSTR title);
IZRPersistence* ZRNewRegReadablePersistence(HKEY root, LPCSTR keyPath);

// Whether a file loads as an XML document.
bool ZRIsXMLFile(LPCSTR file);

// Base64 (RFC 4648) with a line feed after every 72 characters; decoding skips blanks and line
// breaks and stops at '=' or any other character outside the alphabet.
class CZRBase64Encoder {
 public:
  explicit CZRBase64Encoder(int lineLength = 72) : lineLength_(lineLength) {}
  void Reset();
  // Appends the characters of `n` bytes to `out`; Finish completes the last group.
  void Encode(const uint8_t* data, size_t n, std::string& out);
  void Finish(std::string& out);
  // Decodes into `out` (at most `cap` bytes); answers the bytes decoded, or -1 when more would
  // be needed than `cap`.
  static ptrdiff_t Decode(const char* text, size_t n, uint8_t* out, size_t cap);
  // The same for UTF-16 input, taken in the ANSI code page first.
  void EncodeWide(const char16_t* text, size_t n, std::string& out);
  static ptrdiff_t DecodeWide(const char16_t* text, size_t n, uint8_t* out, size_t cap);

 private:
  void Emit(int value, std::string& out);

  int lineLength_;
  int step_ = 0;
  uint8_t prev_ = 0;
  int onLine_ = 0;
};

// Text of a VARIANT scalar (VariantChangeType to VT_BSTR, then UTF-8); false when it has none.
bool ZRVariantToText(const void* value, DWORD size, VARTYPE vt, std::string* text);
// The reverse: the text converted to `vt` and `size` bytes of the value copied out.
HRESULT ZRTextToVariant(const std::string& text, VARTYPE vt, void* value, DWORD size);
