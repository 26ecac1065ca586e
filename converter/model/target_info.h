// Where a standard conversion task writes its result: target folder, file name (always with the
// extension of the task's target format), an alternate file name and the PSP folder layout.
#pragma once

#include <afx.h>

#include "model/extension_observer.h"
#include "core/file_utility.h"
#include "core/property.h"
#include "core/serializable.h"
#include "core/subject.h"

class CQVCONVTargetFormat;

// What the target info needs of its task (the standard conversion job implements it).
struct IQVCONVTargetInfoHost : ISubject {
  // CZRException when the source is not a file.
  virtual CString GetSourceFilePath() = 0;
  // A new reference; null when the task has none yet.
  virtual SmartPtr<CQVCONVTargetFormat> GetTargetFormat() = 0;
  // The task's displayed properties and their display formats.
  virtual CZRPropertyBag& GetProperties() = 0;
  virtual CZRPropertyBag& GetPropertyFormats() = 0;
  // Sends the task's property-changed message to its observers.
  virtual void SendPropertyChanged() = 0;
};

class CQVCONVTargetInfo : public CRefCountImpl<CZRExtensionObserverImpl<IQVCONVTargetInfoHost>>,
                          public IZRSerializable {
 public:
  static int TargetInfoChanged;

  CQVCONVTargetInfo();
  ~CQVCONVTargetInfo() override;

  // Runs InitFromSource whenever a host is set.
  void OnHostChanged() override;
  void OnHostChanging(IQVCONVTargetInfoHost* newHost) override;

  void Serialize(CArchive& ar) override;
  virtual void SetFolder(LPCSTR folder);
  virtual void ResetFolderFromSource();
  // CZRException (invalid-name text) when the name with the target extension is not a valid
  // file name.
  virtual void SetFileName(LPCSTR name, BOOL resetAlternate);
  virtual void SetAlternateFileName(LPCSTR name);
  // CZRInvalidArgumentException "File name or extension is too long." beyond 259 characters.
  virtual void SetTargetPath(LPCSTR path, BOOL resetAlternate);
  virtual CString GetFolder() { return m_strFolder; }
  virtual CString GetFileName() { return m_strFileName; }
  virtual CString GetAlternateFileName() { return m_strAlternateFileName; }
  virtual CString GetTargetPath();
  virtual CString GetOutputPath();
  virtual void SetPSPFileName(LPCSTR name);
  virtual CString GetPSPTargetPath();
  // Folder, PSP subfolder and the name format, for printf-style filling of its number field
  // "%.5d"; a '%' of the folder is doubled, so the number field is the only directive.
  virtual CString GetPSPNameFormatPath();
  // What the task's "target" property shows: the target's title (the title tag for PSP).
  CString GetTargetText();
  // Fills the PSP name format's number field.
  CString FormatPSPName(int number);

  bool IsStillTarget();
  bool IsPSPTarget();
  bool IsPSPMPEG4();
  bool IsPSPH264();

  DECLARE_ZRNOTIFY_MAP()

 protected:
  void InitFromSource();
  void UpdateTargetProperty();
  void RefreshFileNameExtension();
  void SendChanged();
  void OnFormatChanged(ISubject* subject, IMessage* message);
  void OnVideoCompressorChanged(ISubject* subject, IMessage* message);
  SmartPtr<CQVCONVTargetFormat> GetFormat();
  CString GetTargetExtension();
  // 0 MPEG-4, 1 H.264, 2 any other compressor.
  int GetPSPKind();

  CString m_strFolder;
  CString m_strFileName;
  CString m_strAlternateFileName;
  CString m_strPSPFileName;
  SmartPtr<CZRFileUtility> m_fileUtility;
  SmartPtr<CQVCONVTargetFormat> m_observedFormat;  // the format this object is attached to
};

// The texts of the PSP layout and of the target name checks.
CString GetPSPLayoutText(int id);
CString GetTargetNameMessage(int id);
