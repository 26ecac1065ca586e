// The converter's one settings record: output folder, the folder the add commands start in, the
// task-list view and its columns, the user's preferences and the overwrite policy. Stored as one
// archive in the registry value "Settings\App"/"Data".
#pragma once

#include <afx.h>

#include "core/refcount.h"
#include "core/serializable.h"
#include "model/overwrite_settings.h"
#include "ui/items_list_ctrl.h"

class CQVConvSettings : public CRefCountImpl<IRefCount>, public IZRSerializable {
 public:
  // The defaults; sets the mode of the process-wide overwrite settings to Ask.
  CQVConvSettings();
  ~CQVConvSettings() override;

  // Output folder, iTunes flag, sub-folders flag, DVD flag, last source folder, warnings flag,
  // view flag, sound flag, column count and columns, screen-saver flag, overwrite record.
  // Loading replaces the columns; a record that ends early keeps what was read and throws.
  void Serialize(CArchive& ar) override;

  // Output folder := documents folder joined with the product folder name.
  void SetDefaultOutputFolder();
  // Output folder := its fully qualified form; empty when it cannot be resolved.
  void QualifyOutputFolder();

  const CString& GetOutputFolder() const { return m_strOutputFolder; }
  void SetOutputFolder(LPCSTR folder) { m_strOutputFolder = folder; }
  const CString& GetLastSourceFolder() const { return m_strLastSourceFolder; }
  void SetLastSourceFolder(LPCSTR folder) { m_strLastSourceFolder = folder; }
  INT32 GetAutoInsertIntoITunes() const { return m_bAutoInsertIntoITunes; }
  void SetAutoInsertIntoITunes(INT32 on) { m_bAutoInsertIntoITunes = on; }
  INT32 GetIncludeSubFolders() const { return m_bIncludeSubFolders; }
  void SetIncludeSubFolders(INT32 on) { m_bIncludeSubFolders = on; }
  INT32 GetAutoRespondToDVD() const { return m_bAutoRespondToDVD; }
  void SetAutoRespondToDVD(INT32 on) { m_bAutoRespondToDVD = on; }
  // The process-wide overwrite settings.
  SmartPtr<CQVCONVJobOverwriteSettings> GetOverwriteSettings() const { return m_overwriteSettings; }
  CZRPropertiesDetailsArray& GetColumns() { return m_columns; }
  const CZRPropertiesDetailsArray& GetColumns() const { return m_columns; }
  void SetColumns(const CZRPropertiesDetailsArray& columns) { m_columns.Copy(columns); }
  INT32 GetShowWarnings() const { return m_bShowWarnings; }
  void SetShowWarnings(INT32 on) { m_bShowWarnings = on; }
  // 0 details list, 1 thumbnails list.
  INT32 GetThumbnailsView() const { return m_bThumbnailsView; }
  void SetThumbnailsView(INT32 on) { m_bThumbnailsView = on; }
  INT32 GetPlaySound() const { return m_bPlaySound; }
  void SetPlaySound(INT32 on) { m_bPlaySound = on; }
  INT32 GetDisableScreenSaver() const { return m_bDisableScreenSaver; }
  void SetDisableScreenSaver(INT32 on) { m_bDisableScreenSaver = on; }

  // Fields, in declared order; their users may read and write them directly.
  CString m_strOutputFolder;
  CString m_strLastSourceFolder;
  INT32 m_bAutoInsertIntoITunes = 0;
  INT32 m_bIncludeSubFolders = 1;
  INT32 m_bAutoRespondToDVD = 1;
  SmartPtr<CQVCONVJobOverwriteSettings> m_overwriteSettings;
  CZRPropertiesDetailsArray m_columns;
  INT32 m_bShowWarnings = 1;
  INT32 m_bThumbnailsView = 1;
  INT32 m_bPlaySound = 1;
  INT32 m_bDisableScreenSaver = 1;
};

// The process-wide record, made with its defaults on the first call (a new reference).
SmartPtr<CQVConvSettings> GetAppSettings();
// Gives the process-wide record back; the next GetAppSettings makes a fresh one.
void ReleaseAppSettings();
