/*
 * Keeps an object's archive bytes in a memory file, which SaveState fills and RestoreState reads
 * back through the object's own Serialize. Both rewind the file when they finish, and Serialize
 * moves the same bytes to or from an outer archive behind a count. CopySerializableState chains a
 * save and a restore.
 */
#include "core/state_depository.h"

#include <new>
#include <vector>

#include "core/exception.h"

CZRStateDepository::CZRStateDepository(IZRSerializable* target)
    : m_pTarget(target), m_pSnapshot(new CMemFile(1024)) {}

CZRStateDepository::~CZRStateDepository() { delete m_pSnapshot; }

void CZRStateDepository::Reset() {
  // The new file is allocated before the old one is deleted, so a failing allocation leaves the
  // old snapshot in place.
  CMemFile* fresh = new CMemFile(1024);
  delete m_pSnapshot;
  m_pSnapshot = fresh;
}

void CZRStateDepository::SaveState(IZRSerializable* object) {
  if (!object) object = m_pTarget;
  Reset();
  {
    CArchive ar(m_pSnapshot, CArchive::store, 4096);
    if (object) object->Serialize(ar);
    // Close flushes the archive's 4096-byte buffer into the file, so the rewind below must come
    // after it.
    ar.Close();
  }
  m_pSnapshot->SeekToBegin();
}

void CZRStateDepository::RestoreState(IZRSerializable* object) {
  if (m_pSnapshot->GetLength() == 0) return;
  m_pSnapshot->SeekToBegin();
  CArchive ar(m_pSnapshot, CArchive::load, 4096);
  try {
    if (object) object->Serialize(ar);
    ar.Close();
  } catch (...) {
    ar.Abort();
    m_pSnapshot->SeekToBegin();
    throw;
  }
  m_pSnapshot->SeekToBegin();
}

void CZRStateDepository::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ULONGLONG length = m_pSnapshot->GetLength();
    DWORD count = static_cast<DWORD>(length);
    ar << count;
    if (count == 0) return;
    std::vector<BYTE> bytes(count);
    ULONGLONG position = m_pSnapshot->GetPosition();
    m_pSnapshot->SeekToBegin();
    m_pSnapshot->Read(bytes.data(), count);
    m_pSnapshot->Seek(static_cast<LONGLONG>(position), CFile::begin);
    ar.Write(bytes.data(), count);
  } else {
    DWORD count = 0;
    ar >> count;
    Reset();
    if (count == 0) return;
    // In pieces, so that a damaged count runs into the end of the data first.
    std::vector<BYTE> piece;
    try {
      piece.reserve(count < 65536 ? count : 65536);
    } catch (const std::bad_alloc&) {
      throw CZRException();
    }
    for (DWORD done = 0; done < count;) {
      // A count of 150000 is read as 65536, 65536 and 18928 bytes.
      UINT step = count - done < 65536 ? count - done : 65536;
      piece.resize(step);
      if (ar.Read(piece.data(), step) != step) AfxThrowArchiveException(CArchiveException::endOfFile);
      try {
        m_pSnapshot->Write(piece.data(), step);
      } catch (CMemoryException* e) {
        e->Delete();
        throw CZRException();
      }
      done += step;
    }
    m_pSnapshot->SeekToBegin();
  }
}

void CopySerializableState(IZRSerializable* destination, IZRSerializable* source) {
  // Without a target, a null source leaves the snapshot empty and so the destination untouched.
  SmartPtr<CZRStateDepository> depository(new CZRStateDepository(nullptr));
  depository->SaveState(source);
  depository->RestoreState(destination);
}
