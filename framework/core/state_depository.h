// A snapshot of a serialisable object in memory, taken through the object's own archive
// serialisation, that can be written back into it or into another object of its class (the
// undo of a settings dialog's Cancel). The snapshot is serialisable itself.
#pragma once

#include <afx.h>

#include "core/refcount.h"
#include "core/serializable.h"

class CZRStateDepository : public CRefCountImpl<IRefCount>, public IZRSerializable {
 public:
  // The target is the default object of SaveState; it is not counted.
  explicit CZRStateDepository(IZRSerializable* target = nullptr);
  CZRStateDepository(const CZRStateDepository&) = delete;
  CZRStateDepository& operator=(const CZRStateDepository&) = delete;
  ~CZRStateDepository() override;

  // Replaces the snapshot by what the object (null: the target) stores into an archive. An
  // exception of the object's Serialize leaves the snapshot partly written.
  void SaveState(IZRSerializable* object = nullptr);
  // Loads the object from the snapshot; nothing for an empty snapshot or a null object. The
  // snapshot is kept, so it can be restored again.
  void RestoreState(IZRSerializable* object);
  // An empty snapshot.
  void Reset();

  // A 32-bit byte count, then the snapshot's bytes.
  void Serialize(CArchive& ar) override;

  ULONGLONG GetSnapshotLength() const { return m_pSnapshot->GetLength(); }

 protected:
  IZRSerializable* m_pTarget;
  CMemFile* m_pSnapshot;
};

// Copies the state of source into destination through a temporary depository.
void CopySerializableState(IZRSerializable* destination, IZRSerializable* source);
