// The device-profile database "QevaProfiles.ini": a files storage holding one entry per profile
// (named after the profile) and the AUXILIARYINFO entry with the default profile names and the
// identity of the application the database belongs to. The database object keeps the infos of
// all profiles in memory, sorted for display, and reads whole profiles on demand.
#pragma once

#include <afx.h>
#include <afxcoll.h>

#include <vector>

#include "model/profiles/profile.h"
#include "core/message.h"
#include "core/refcount.h"
#include "core/serializable.h"
#include "core/string_map.h"
#include "core/subject.h"
#include "storage/files_storage.h"

// CZRGeneralMessage: Param2 points at the affected profile's name (a CString), Param1 and Param3 0.
extern int ProfilesChanged;

// The signature every profile entry starts with.
extern const char kProfileEntrySignature[];  // "qevaccprofile_1.0"
extern const char kAuxiliaryInfoFileName[];  // "AUXILIARYINFO"
extern const char kProfilesDatabaseFileName[];  // "QevaProfiles.ini"
// The identity the application and the database it ships with share.
extern const char kProfilesApplicationIdentity[];

// Reads or writes one profile entry: signature, info record, stored profile.
class CQVProfProfilePersistence : public CRefCountImpl<IRefCount>, public IZRSerializable {
 public:
  CQVProfProfilePersistence() = default;
  ~CQVProfProfilePersistence() override = default;

  virtual SmartPtr<CQVProfProfile> GetProfile() { return m_profile; }
  virtual SmartPtr<CQVProfProfileInfo> GetProfileInfo() { return m_info; }
  virtual bool HasProfile() { return !m_profile.IsNull(); }
  void SetProfile(CQVProfProfile* profile) { m_profile = profile; }

  // Storing without a profile, or loading with one held: CZRInternalException. A wrong
  // signature: CZRException "Specified file is invalid".
  void Serialize(CArchive& ar) override;

 protected:
  SmartPtr<CQVProfProfile> m_profile;
  SmartPtr<CQVProfProfileInfo> m_info;
  INT32 m_bInfoOnly = 0;
};

// Reads an entry only up to its info record.
class CQVProfProfilePersistenceInfo : public CQVProfProfilePersistence {
 public:
  CQVProfProfilePersistenceInfo() { m_bInfoOnly = 1; }
};

// The AUXILIARYINFO entry: three default profile names, the application identity, then a count
// and that many key/value text pairs (keys compared without regard to case).
class CQVProfProfilesAuxiliaryInfo : public CRefCountImpl<IRefCount>, public IZRSerializable {
 public:
  CQVProfProfilesAuxiliaryInfo() = default;
  ~CQVProfProfilesAuxiliaryInfo() override = default;

  void Serialize(CArchive& ar) override;

  CString DefaultAudioProfile;
  CString DefaultVideoProfile;
  CString DefaultAudioVideoProfile;
  CString ApplicationIdentity;
  CZRStringMap<CString> Properties;
};

class CQVProfProfilesStorage : public CRefCountImpl<ISubjectImpl> {
 public:
  // A scope inside which the database file is open; nested scopes share one opening.
  class CInit {
   public:
    CInit();
    ~CInit();
    CInit(const CInit&) = delete;
    CInit& operator=(const CInit&) = delete;
    static int GetCount() { return s_nCount; }

   private:
    static int s_nCount;
  };

  CQVProfProfilesStorage();
  ~CQVProfProfilesStorage() override;

  // CZRException "Profiles database is missing or corrupted. Try restarting the application to
  // recover." when no profile could be listed.
  virtual void Load();
  virtual void SetDatabasePath(LPCSTR path) { m_strDatabasePath = path; }
  virtual CString GetDatabasePath() const { return m_strDatabasePath; }
  virtual void SetApplicationIdentity(LPCSTR identity) { m_strApplicationIdentity = identity; }
  virtual CString GetApplicationIdentity() const { return m_strApplicationIdentity; }
  virtual void SaveProfile(CQVProfProfile* profile);
  // CZRException "Profile doesn't exist" for a name not listed.
  virtual SmartPtr<CQVProfProfile> GetProfile(LPCSTR name);
  virtual SmartPtr<CQVProfProfileInfo> GetProfileInfo(LPCSTR name);
  virtual SmartPtr<CQVCONVTargetFormat> GetProfileTargetFormat(LPCSTR name);
  virtual void RemoveProfile(CQVProfProfileInfo* info);
  virtual void GetProfileInfos(std::vector<SmartPtr<CQVProfProfileInfo>>& infos);
  virtual bool FindProfileName(CQVProfProfileInfo* info, CString& name);
  virtual bool ProfileExists(LPCSTR name);
  // The default profile for sources with audio only, video only, or both (also neither).
  CString GetDefaultProfileName(BOOL audio, BOOL video);

  CZRFilesStorage* GetFilesStorage() const { return m_filesStorage.Get(); }

 protected:
  friend class CInit;

  void LoadAuxiliaryInfo();
  void CheckIdentity();
  void LoadList();
  void SortList();
  int IndexOfName(LPCSTR name);
  int FindProfile(CQVProfProfileInfo* info);
  void SendChanged(const CString& name);

  CString m_strDatabasePath;
  CString m_strApplicationIdentity;
  INT32 m_bNeedsLoading = 1;
  SmartPtr<CZRFilesStorage> m_filesStorage;
  std::vector<SmartPtr<CQVProfProfileInfo>> m_list;
  SmartPtr<CQVProfProfilesAuxiliaryInfo> m_auxiliaryInfo;
  INT32 m_bAuxiliaryLoaded = 0;
  INT32 m_bIdentityChecked = 0;
};

// The process-wide database, created on the first call (a new reference).
SmartPtr<CQVProfProfilesStorage> GetProfilesStorage();
// Releases the process-wide database (at exit, last).
void ReleaseProfilesStorage();
// Whether the process-wide database exists (made and not released).
bool IsProfilesStorageCreated();

// Compares two infos by "DisplayName Description" without regard to case.
int CompareProfileInfos(CQVProfProfileInfo* a, CQVProfProfileInfo* b);
// Orders the indexes of the infos by CompareProfileInfos.
void SortProfileIndexes(const std::vector<SmartPtr<CQVProfProfileInfo>>& infos, std::vector<int>& indexes);
