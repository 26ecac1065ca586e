/*
 * Keeps one settings object for the whole process, made on first request, and moves its fields to
 * and from an MFC archive. The constructor supplies the defaults, which a later load overwrites
 * field by field. The overwrite policy is a shared object rather than a private copy, so
 * constructing or loading a record also changes what its other holders see.
 */
#include "app/settings.h"

#include <windows.h>

#include "app/app.h"
#include "core/file_utility.h"

namespace {

SmartPtr<CQVConvSettings>& SettingsSingleton() {
  static SmartPtr<CQVConvSettings> s_settings;
  return s_settings;
}

}  // namespace

SmartPtr<CQVConvSettings> GetAppSettings() {
  SmartPtr<CQVConvSettings>& settings = SettingsSingleton();
  if (settings.IsNull()) settings = new CQVConvSettings;
  return settings;
}

void ReleaseAppSettings() { SettingsSingleton() = nullptr; }

CQVConvSettings::CQVConvSettings()
    : m_bAutoInsertIntoITunes(IsITunesIntegrationEnabled() ? 1 : 0) {
  SetDefaultOutputFolder();
  m_strLastSourceFolder = GetFileUtility()->GetMyDocumentsPath();
  m_overwriteSettings = GetJobOverwriteSettings();
  m_overwriteSettings->SetMode(CQVCONVJobOverwriteSettings::ModeAsk);
}

CQVConvSettings::~CQVConvSettings() = default;

void CQVConvSettings::SetDefaultOutputFolder() {
  m_strOutputFolder = CombinePath(GetFileUtility()->GetMyDocumentsPath(), GetProductFolderName());
}

void CQVConvSettings::QualifyOutputFolder() {
  char full[MAX_PATH] = {};
  const DWORD n = m_strOutputFolder.IsEmpty()
                      ? 0
                      : ::GetFullPathNameA(m_strOutputFolder, MAX_PATH, full, nullptr);
  // GetFullPathNameA returns 0 on failure, the length without the terminator on success, and the
  // size needed when the buffer is too small. So 259 characters still fit, while 260 or more means
  // the buffer holds no usable path.
  if (n == 0 || n >= MAX_PATH)
    m_strOutputFolder.Empty();
  else
    m_strOutputFolder = full;
}

void CQVConvSettings::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    // The archive carries no field names, so the loading branch must read the same fields in the
    // same order and widths.
    ar << m_strOutputFolder << m_bAutoInsertIntoITunes << m_bIncludeSubFolders << m_bAutoRespondToDVD
       << m_strLastSourceFolder << m_bShowWarnings << m_bThumbnailsView << m_bPlaySound
       << static_cast<INT32>(m_columns.GetSize());
    for (INT_PTR i = 0; i < m_columns.GetSize(); ++i) m_columns[i]->Serialize(ar);
    ar << m_bDisableScreenSaver;
    m_overwriteSettings->Serialize(ar);
    return;
  }
  ar >> m_strOutputFolder >> m_bAutoInsertIntoITunes >> m_bIncludeSubFolders >> m_bAutoRespondToDVD >>
      m_strLastSourceFolder >> m_bShowWarnings >> m_bThumbnailsView >> m_bPlaySound;
  m_columns.RemoveAll();
  INT32 count = 0;
  ar >> count;
  // Each column is read from the data itself: a damaged count runs into the end of the record.
  for (INT32 i = 0; i < count; ++i) {
    SmartPtr<CZRPropertiesDetails> column(new CZRPropertiesDetails);
    column->Serialize(ar);
    m_columns.Add(column);
  }
  ar >> m_bDisableScreenSaver;
  m_overwriteSettings->Serialize(ar);
}
