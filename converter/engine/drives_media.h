// The CD-ROM drives of the computer with what kind of disc each holds, behind the drive-choosing
// dialog of the add-DVD command.
#pragma once

#include <afx.h>
#include <afxtempl.h>

#include "core/file_utility.h"
#include "core/refcount.h"
#include "core/subject.h"

class CQVCONVEnumDrivesMedia : public CRefCountImpl<CZRSubjectObserver> {
 public:
  // Takes the roots of the CD-ROM drives; no entries until Refresh.
  CQVCONVEnumDrivesMedia();
  ~CQVCONVEnumDrivesMedia() override;

  // Describes every drive anew and filters the descriptions; failures are swallowed. A drive's
  // root is the mount point of its disc here, so the roots are taken again first: a disc put in
  // or taken out since the last call is seen.
  void Refresh();
  // Removes the entries that do not qualify: the base keeps every recognised disc.
  virtual void Filter();

  int GetCount() const;
  // The class library's invalid-argument exception for an index out of range.
  SmartPtr<CZRFileUtility::CDriveInfo> GetAt(int index) const;
  void RemoveAt(int index);
  void RemoveAll();
  void Add(CZRFileUtility::CDriveInfo* entry);

 protected:
  CStringArray m_drives;
  CArray<SmartPtr<CZRFileUtility::CDriveInfo>> m_entries;
};

// Keeps only the drives that hold a DVD-Video disc.
class CQVCONVEnumDrivesMediaDVD : public CQVCONVEnumDrivesMedia {
 public:
  void Filter() override;
};
