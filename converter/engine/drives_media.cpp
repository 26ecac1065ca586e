// The CD-ROM drives with what kind of disc each holds.
#include "engine/drives_media.h"

namespace {

// An entry of this kind is dropped by both filters, the base one and the DVD one.
const int kDiscKindNone = 0;
const int kDiscKindDvdVideo = 2;

}  // namespace

CQVCONVEnumDrivesMedia::CQVCONVEnumDrivesMedia() { GetCdRomDrives(m_drives); }

CQVCONVEnumDrivesMedia::~CQVCONVEnumDrivesMedia() = default;

void CQVCONVEnumDrivesMedia::Refresh() {
  RemoveAll();
  try {
    GetCdRomDrives(m_drives);
    SmartPtr<CZRFileUtility> files = GetFileUtility();
    for (INT_PTR i = 0; i < m_drives.GetSize(); ++i) {
      SmartPtr<CZRFileUtility::CDriveInfo> info = files->GetDriveInfo(m_drives[i]);
      Add(info);
    }
    // Filter is virtual, so a CQVCONVEnumDrivesMediaDVD runs its own stricter version here. It
    // comes after the loop because it judges the finished list.
    Filter();
  } catch (...) {
    // The entries stay as far as they got.
  }
}

void CQVCONVEnumDrivesMedia::Filter() {
  // Runs from the end because RemoveAt moves the later entries down by one. With entries 0, 1 and
  // 2, removing 1 puts the old 2 at index 1, which has already been checked; a forward loop would
  // step over it.
  for (int i = GetCount() - 1; i >= 0; --i)
    if (m_entries[i]->m_nDiscKind == kDiscKindNone) RemoveAt(i);
}

int CQVCONVEnumDrivesMedia::GetCount() const { return static_cast<int>(m_entries.GetSize()); }

SmartPtr<CZRFileUtility::CDriveInfo> CQVCONVEnumDrivesMedia::GetAt(int index) const {
  if (index < 0 || index >= GetCount()) AfxThrowInvalidArgException();
  return m_entries[index];
}

void CQVCONVEnumDrivesMedia::RemoveAt(int index) {
  if (index < 0 || index >= GetCount()) AfxThrowInvalidArgException();
  m_entries.RemoveAt(index);
}

void CQVCONVEnumDrivesMedia::RemoveAll() { m_entries.RemoveAll(); }

void CQVCONVEnumDrivesMedia::Add(CZRFileUtility::CDriveInfo* entry) {
  m_entries.Add(SmartPtr<CZRFileUtility::CDriveInfo>(entry));
}

void CQVCONVEnumDrivesMediaDVD::Filter() {
  CQVCONVEnumDrivesMedia::Filter();
  // Backwards for the same reason as in the base filter.
  for (int i = GetCount() - 1; i >= 0; --i)
    if (m_entries[i]->m_nDiscKind != kDiscKindDvdVideo) RemoveAt(i);
}
