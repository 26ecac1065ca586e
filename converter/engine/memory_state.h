// Settings bytes of an encoder or processor held in a library memory object (zrmmMemory), stored
// in the application's archives as a 32-bit length and the bytes.
#pragma once

#include <afx.h>

#include <vector>

#include "core/refcount.h"
#include "core/serializable.h"
#include "core/shell_utils.h"

struct IzrmmMemory;

class CZRMemoryState : public CRefCountImpl<IRefCount>, public IZRSerializable, public CZRCoInitializer {
 public:
  // Creates the memory object through COM; a failed HRESULT throws CZRHRFailedException.
  CZRMemoryState();
  ~CZRMemoryState() override;

  void Clear();
  LONG GetSize();
  bool IsEmpty() { return GetSize() == 0; }
  // The memory object, rewound, as a new reference: what the library's load and save calls get.
  IzrmmMemory* GetMemory();
  // The bytes held (nothing for size 0).
  void ReadData(std::vector<BYTE>& data);
  // Replaces the bytes held.
  void WriteData(LONG length, const BYTE* data);

  // Length (32-bit signed) and the bytes when the length is above 0. Loading refuses a length
  // larger than the bytes the archive has left; a failed load leaves it empty.
  void Serialize(CArchive& ar) override;

  // The stored record alone: a length of 0 or less reads as no bytes; a length beyond the bytes
  // left throws CArchiveException (endOfFile) without taking memory for it.
  static void ReadRecord(CArchive& ar, std::vector<BYTE>& data);
  static void WriteRecord(CArchive& ar, const std::vector<BYTE>& data);

 private:
  IzrmmMemory* m_pMemory = nullptr;
};
