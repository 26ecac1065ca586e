// The media of settings texts: files, a caller's stream, a memory handle, an 8-bit text, a BSTR
// and a source filter's asynchronous reader.
#pragma once

#include <strmif.h>
#include <windows.h>

#include <vector>

#include "media/settings_serialize.h"

// A file; system failures are 0x80030000 plus the system error code.
class CSerializeFile : public CSerialize {
 public:
  ~CSerializeFile() override;
  HRESULT Write(const void* data, ULONG count, ULONG* written) override;
  HRESULT Read(void* buffer, ULONG count, ULONG* read) override;
  // Creates or truncates the file for reading and writing, shared with nobody.
  HRESULT Create(LPCWSTR path);
  // Opens an existing file for reading, shared for reading.
  HRESULT Open(LPCWSTR path);
  void Close();

 private:
  HANDLE m_file = INVALID_HANDLE_VALUE;
};

// A caller's IStream, held with a reference.
class CSerializeStream : public CSerialize {
 public:
  ~CSerializeStream() override;
  HRESULT Write(const void* data, ULONG count, ULONG* written) override;
  HRESULT Read(void* buffer, ULONG count, ULONG* read) override;
  // Takes the object's IStream; with `seekToStart` the stream is moved to position 0 first.
  HRESULT Attach(IUnknown* object, BOOL seekToStart);
  virtual void Detach();

 protected:
  IStream* m_stream = nullptr;
};

// A stream on a memory handle that the caller keeps (released without freeing the handle).
class CSerializeHGlobal : public CSerializeStream {
 public:
  ~CSerializeHGlobal() override;
  HRESULT SetHGlobal(HGLOBAL memory);
  void Detach() override;
  HRESULT GetSize(ULONGLONG* size);
  HGLOBAL GetHGlobal() const { return m_memory; }

 protected:
  HGLOBAL m_memory = nullptr;
};

// An 8-bit text kept in a memory block of its own.
class CSerializeString : public CSerializeHGlobal {
 public:
  ~CSerializeString() override;
  // Starts over on a copy of the text (none: empty).
  HRESULT SetTextA(LPCSTR text);
  // The same for a wide text, converted to the ANSI code page.
  HRESULT SetText(LPCWSTR text);
  // Hands out the text written or left (free it with CoTaskMemFree) and frees the block. A text
  // with a 16-bit body holds NUL bytes: GetBytes gives it whole.
  HRESULT GetText(LPSTR* text);
  HRESULT GetBytes(std::vector<BYTE>* bytes);

 protected:
  HRESULT SetBytes(const void* data, size_t count);
  void Drop();
};

// The same text handed out as a BSTR of characters. A text with an 8-bit body is converted from
// the ANSI code page; in a text whose body is 16-bit (NUL bytes in it) the 8-bit root line and the
// 16-bit rest both become characters, and SetBSTR lays them out again as the readers take them.
class CSerializeBSTR : public CSerializeString {
 public:
  ~CSerializeBSTR() override;
  HRESULT GetBSTR(BSTR* text);
  // Starts over on a text of characters, such as one GetBSTR handed out.
  HRESULT SetBSTR(BSTR text);
};

// A source filter's IAsyncReader, read from position 0 to its total length in blocks (the text
// is read a character at a time). Reading past the end gives E_FAIL.
class CSerializeAsyncReader : public CSerialize {
 public:
  ~CSerializeAsyncReader() override;
  HRESULT Write(const void* data, ULONG count, ULONG* written) override;
  HRESULT Read(void* buffer, ULONG count, ULONG* read) override;
  HRESULT Attach(IUnknown* object);
  void Detach();

 private:
  IAsyncReader* m_reader = nullptr;
  LONGLONG m_position = 0;  // of the next byte handed out
  LONGLONG m_total = 0;
  std::vector<BYTE> m_block;  // the bytes from m_blockStart on, read ahead
  LONGLONG m_blockStart = 0;
};
