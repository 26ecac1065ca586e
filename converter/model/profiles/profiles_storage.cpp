/*
 * Serves device profiles from one container file, keeping the small info records in memory and
 * reading a whole profile when it is asked for. Lookups go through LoadList, which checks the file
 * and its identity, fills the list once and turns a failure into an empty list; Load turns that
 * empty list into an exception. File access happens inside CInit scopes, which act on the
 * process-wide object. Path and identity must be set before the first lookup, because the loaded
 * flags are not reset afterwards. Saving and removing change both file and list, then notify the
 * observers.
 */
#include "model/profiles/profiles_storage.h"

#include <algorithm>

#include "core/exception.h"
#include "core/file_utility.h"
#include "text/message_catalogue.h"

// The number is drawn during static initialisation, so it is a run-time value: compare against the
// variable, it cannot be a case label.
int ProfilesChanged = NextMessageId();

const char kProfileEntrySignature[] = "qevaccprofile_1.0";
const char kAuxiliaryInfoFileName[] = "AUXILIARYINFO";
const char kProfilesDatabaseFileName[] = "QevaProfiles.ini";
const char kProfilesApplicationIdentity[] = "6F1C2A94-3B7E-4D25-9A0C-81E4F5D7B263";

namespace {

const char kErrMissing[] = "Profiles database is missing or corrupted. Try restarting the application to recover.";
const char kErrNoProfile[] = "Profile doesn't exist";

SmartPtr<CQVProfProfilesStorage>& Singleton() {
  static SmartPtr<CQVProfProfilesStorage> s_storage;
  return s_storage;
}

}  // namespace

SmartPtr<CQVProfProfilesStorage> GetProfilesStorage() {
  SmartPtr<CQVProfProfilesStorage>& storage = Singleton();
  if (storage.IsNull()) storage = new CQVProfProfilesStorage;
  return storage;
}

void ReleaseProfilesStorage() { Singleton() = nullptr; }

bool IsProfilesStorageCreated() { return !Singleton().IsNull(); }

// ---- CQVProfProfilePersistence ----

void CQVProfProfilePersistence::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    if (m_profile.IsNull()) throw CZRInternalException();
    ar << CString(kProfileEntrySignature);
    // The info is written by itself ahead of the profile, whose own record begins with the same
    // info again. The first copy lets an info-only reader stop before the larger part.
    m_profile->GetProfileInfo()->Serialize(ar);
    m_profile->Serialize(ar);
    return;
  }
  if (!m_profile.IsNull()) throw CZRInternalException();
  CString signature;
  ar >> signature;
  if (signature != kProfileEntrySignature) throw CZRException(GetMessageText(157));
  // Each record is read into a local object and assigned only after it is complete, so an
  // exception in the middle leaves no half-read object in the members.
  SmartPtr<CQVProfProfileInfo> info(new CQVProfProfileInfo);
  info->Serialize(ar);
  m_info = info;
  if (m_bInfoOnly) return;
  SmartPtr<CQVProfProfile> profile(new CQVProfProfile);
  profile->Serialize(ar);
  m_profile = profile;
}

// ---- CQVProfProfilesAuxiliaryInfo ----

void CQVProfProfilesAuxiliaryInfo::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << DefaultAudioProfile << DefaultVideoProfile << DefaultAudioVideoProfile << ApplicationIdentity
       << static_cast<DWORD>(Properties.GetCount());
    Properties.ForEach([&](const CZRStringMap<CString>::Entry& e) { ar << e.key.m_strKey << e.value; });
    return;
  }
  ar >> DefaultAudioProfile >> DefaultVideoProfile >> DefaultAudioVideoProfile >> ApplicationIdentity;
  DWORD count = 0;
  ar >> count;
  Properties.RemoveAll();
  // Pairs are read as they come: a damaged count runs into the end of the data.
  for (DWORD i = 0; i < count; ++i) {
    CString key, value;
    ar >> key >> value;
    Properties.SetAt(CZRStringMapKey(key), value);
  }
}

// ---- scopes ----

int CQVProfProfilesStorage::CInit::s_nCount = 0;

// The count goes up only after Open has succeeded. If Open throws, it stays 0, the destructor does
// not run for this object, and the next scope tries to open again.
CQVProfProfilesStorage::CInit::CInit() {
  if (s_nCount == 0) {
    SmartPtr<CQVProfProfilesStorage> storage = GetProfilesStorage();
    storage->m_filesStorage->Open(storage->GetDatabasePath());
  }
  ++s_nCount;
}

// Closes when the outermost scope ends: with two nested scopes the count goes 2, 1, 0 and only the
// last step reaches Close. Exceptions stop here because a destructor may run while another
// exception is unwinding.
CQVProfProfilesStorage::CInit::~CInit() {
  if (--s_nCount > 0) return;
  try {
    GetProfilesStorage()->m_filesStorage->Close();
  } catch (...) {
    // Every change is already on disk; the catalog written here is the same.
  }
}

// ---- CQVProfProfilesStorage ----

CQVProfProfilesStorage::CQVProfProfilesStorage()
    : m_filesStorage(new CZRFilesStorage), m_auxiliaryInfo(new CQVProfProfilesAuxiliaryInfo) {}

CQVProfProfilesStorage::~CQVProfProfilesStorage() = default;

// Reads the entry with the default names once. A database without that entry counts as loaded and
// leaves the defaults empty, while a missing file or a read that throws leaves the flag at 0, so
// the next call tries again.
void CQVProfProfilesStorage::LoadAuxiliaryInfo() {
  if (m_bAuxiliaryLoaded) return;
  // Looked for again once the database is there (opening would create an empty one).
  if (!FileExists(m_strDatabasePath)) return;
  {
    CInit scope;
    if (m_filesStorage->Exists(kAuxiliaryInfoFileName))
      m_filesStorage->ReadFile(*m_auxiliaryInfo, kAuxiliaryInfoFileName);
  }
  m_bAuxiliaryLoaded = 1;
}

// Compares the stored identity with the application's without regard to case; an empty stored one
// passes. Only success is remembered, so a mismatch throws again on each call.
void CQVProfProfilesStorage::CheckIdentity() {
  if (m_bIdentityChecked) return;
  LoadAuxiliaryInfo();
  const CString& stored = m_auxiliaryInfo->ApplicationIdentity;
  if (!stored.IsEmpty() && stored.CompareNoCase(m_strApplicationIdentity) != 0)
    throw CZRException("Error: profile is not valid ");
  m_bIdentityChecked = 1;
}

// Callers never see an exception from here, only an empty list. The file and identity checks run
// even when the list is already loaded, so a database that has disappeared empties the list too.
// One unreadable entry discards the whole list, not just that entry.
void CQVProfProfilesStorage::LoadList() {
  try {
    // A missing database stays missing, so that the shell copies the shipped one again.
    if (!FileExists(m_strDatabasePath)) throw CZRException(kErrMissing);
    CheckIdentity();
    if (!m_bNeedsLoading) return;
    CInit scope;
    CStringArray names;
    m_filesStorage->GetFileNames(names);
    m_list.clear();
    for (INT_PTR i = 0; i < names.GetSize(); ++i) {
      // This entry has no profile signature; reading it as a profile would throw and empty the
      // list.
      if (names[i].CompareNoCase(kAuxiliaryInfoFileName) == 0) continue;
      CQVProfProfilePersistenceInfo reader;
      reader.AddRef();  // on the stack: no one may delete it
      m_filesStorage->ReadFile(reader, names[i]);
      m_list.push_back(reader.GetProfileInfo());
    }
    SortList();
    m_bNeedsLoading = 0;
  } catch (CException* e) {
    // MFC exceptions are thrown as pointers and must be released with Delete. Those thrown by
    // value, such as CZRException, end in the catch-all below.
    e->Delete();
    m_list.clear();
    m_bNeedsLoading = 0;
  } catch (...) {
    m_list.clear();
    m_bNeedsLoading = 0;
  }
}

void CQVProfProfilesStorage::Load() {
  LoadList();
  if (m_list.empty()) throw CZRException(kErrMissing);
}

int CompareProfileInfos(CQVProfProfileInfo* a, CQVProfProfileInfo* b) {
  CString keyA = a->GetDisplayName() + " " + a->GetDescription();
  CString keyB = b->GetDisplayName() + " " + b->GetDescription();
  return keyA.CompareNoCase(keyB);
}

void SortProfileIndexes(const std::vector<SmartPtr<CQVProfProfileInfo>>& infos, std::vector<int>& indexes) {
  // The keys once, not once per comparison.
  std::vector<CString> keys;
  keys.reserve(infos.size());
  for (const auto& info : infos) keys.push_back(info->GetDisplayName() + " " + info->GetDescription());
  // Sorts positions, not infos: for keys "b", "A", "c" the indexes 0, 1, 2 become 1, 0, 2. Every
  // index must be valid for infos. std::sort is not stable, so entries with equal keys may come
  // out in either order.
  std::sort(indexes.begin(), indexes.end(), [&](int a, int b) { return keys[a].CompareNoCase(keys[b]) < 0; });
}

void CQVProfProfilesStorage::SortList() {
  if (m_list.empty()) return;
  std::vector<int> indexes(m_list.size());
  for (size_t i = 0; i < indexes.size(); ++i) indexes[i] = static_cast<int>(i);
  SortProfileIndexes(m_list, indexes);
  std::vector<SmartPtr<CQVProfProfileInfo>> sorted;
  sorted.reserve(m_list.size());
  for (int i : indexes) sorted.push_back(m_list[i]);
  m_list.swap(sorted);
}

// Loads the list first, so the index fits m_list as it is now; any later erase or sort makes it
// stale.
int CQVProfProfilesStorage::IndexOfName(LPCSTR name) {
  LoadList();
  for (size_t i = 0; i < m_list.size(); ++i)
    if (m_list[i]->GetName().CompareNoCase(name) == 0) return static_cast<int>(i);
  return -1;
}

// The name decides first. Only when it is not listed do display name, description and category
// together identify an entry, so the result may carry a different name from the info passed in.
int CQVProfProfilesStorage::FindProfile(CQVProfProfileInfo* info) {
  int index = IndexOfName(info->GetName());
  if (index >= 0) return index;
  LoadList();
  for (size_t i = 0; i < m_list.size(); ++i) {
    CQVProfProfileInfo* listed = m_list[i];
    if (listed->GetDisplayName().CompareNoCase(info->GetDisplayName()) == 0 &&
        listed->GetDescription().CompareNoCase(info->GetDescription()) == 0 &&
        listed->GetCategory().CompareNoCase(info->GetCategory()) == 0)
      return static_cast<int>(i);
  }
  return -1;
}

bool CQVProfProfilesStorage::ProfileExists(LPCSTR name) { return IndexOfName(name) >= 0; }

SmartPtr<CQVProfProfileInfo> CQVProfProfilesStorage::GetProfileInfo(LPCSTR name) {
  int index = IndexOfName(name);
  if (index < 0) throw CZRException(kErrNoProfile);
  return m_list[index];
}

SmartPtr<CQVProfProfile> CQVProfProfilesStorage::GetProfile(LPCSTR name) {
  if (!ProfileExists(name)) throw CZRException(kErrNoProfile);
  CInit scope;
  CQVProfProfilePersistence reader;
  reader.AddRef();
  m_filesStorage->ReadFile(reader, name);
  return reader.GetProfile();
}

SmartPtr<CQVCONVTargetFormat> CQVProfProfilesStorage::GetProfileTargetFormat(LPCSTR name) {
  return GetProfile(name)->GetTargetFormat();
}

bool CQVProfProfilesStorage::FindProfileName(CQVProfProfileInfo* info, CString& name) {
  int index = FindProfile(info);
  if (index < 0) {
    name.Empty();
    return false;
  }
  name = m_list[index]->GetName();
  return true;
}

// Hands out the listed info objects themselves, not copies of them; only the vector is the
// caller's own.
void CQVProfProfilesStorage::GetProfileInfos(std::vector<SmartPtr<CQVProfProfileInfo>>& infos) {
  LoadList();
  infos = m_list;
}

void CQVProfProfilesStorage::SendChanged(const CString& name) {
  // The message carries the address of the caller's string, valid only while Notify runs. An
  // observer that needs the name later must copy it.
  CZRGeneralMessage message(ProfilesChanged, 0, reinterpret_cast<LONG_PTR>(&name), 0);
  message.AddRef();
  Notify(nullptr, &message);
}

void CQVProfProfilesStorage::SaveProfile(CQVProfProfile* profile) {
  CInit scope;
  SmartPtr<CQVProfProfileInfo> info = profile->GetProfileInfo();
  CString name = info->GetName();
  // Another profile is never replaced for having the same display texts: only the entry of this
  // name is.
  CQVProfProfilePersistence writer;
  writer.AddRef();
  writer.SetProfile(profile);
  m_filesStorage->WriteFile(writer, name);
  // If the list was not loaded yet, this call loads it with the entry just written. Erasing before
  // the push therefore prevents a duplicate on a first save as well as on a replacement.
  int index = IndexOfName(name);
  if (index >= 0) m_list.erase(m_list.begin() + index);
  m_list.push_back(info);
  SortList();
  SendChanged(name);
}

void CQVProfProfilesStorage::RemoveProfile(CQVProfProfileInfo* info) {
  int index = FindProfile(info);
  if (index < 0) return;
  // Copied before the erase, which may release the info that holds it. The file entry has to be
  // deleted under the listed name, since FindProfile may have matched by display texts.
  CString listedName = m_list[index]->GetName();
  m_list.erase(m_list.begin() + index);
  {
    CInit scope;
    m_filesStorage->DeleteFile(listedName);
  }
  SendChanged(info->GetName());
}

CString CQVProfProfilesStorage::GetDefaultProfileName(BOOL audio, BOOL video) {
  LoadAuxiliaryInfo();
  CString name;
  if (audio && !video)
    name = m_auxiliaryInfo->DefaultAudioProfile;
  else if (!audio && video)
    name = m_auxiliaryInfo->DefaultVideoProfile;
  else
    name = m_auxiliaryInfo->DefaultAudioVideoProfile;
  // Without a configured default, the first profile in display order is used. The result is empty
  // only when the list is empty too.
  if (name.IsEmpty()) {
    LoadList();
    if (!m_list.empty()) name = m_list.front()->GetName();
  }
  return name;
}
