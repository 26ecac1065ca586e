// What a conversion does about an existing target file: replace it, skip the task, rename the
// new file by the renaming template, abort the queue or ask the user, with an apply-to-all
// answer remembered for the rest of the queue. One instance per process.
#pragma once

#include <afx.h>

#include "core/file_utility.h"
#include "core/naming_template.h"
#include "core/serializable.h"
#include "core/subject.h"

// The names for Rename: "<SRC>_<NUM>" expanded by the process-wide naming processor.
class CQVCONVRenamingTemplateModel : public CRefCountImpl<IRefCount>, public IZRSerializable {
 public:
  // Hands the settings to the processor and enables tags 0 to 5.
  CQVCONVRenamingTemplateModel();
  ~CQVCONVRenamingTemplateModel() override;

  // The processor takes the settings again (its counters start over).
  void ApplySettings();
  CString BuildName(LPCSTR sourceName);
  CZRNamingSettings& GetSettings();
  // The 26 stored values of the naming settings; loading applies them.
  void Serialize(CArchive& ar) override;
};

class CQVCONVJobOverwriteSettings : public CRefCountImpl<CZRSubjectObserver>, public IZRSerializable {
 public:
  enum { ModeReplace = 0, ModeSkip = 1, ModeRename = 2, ModeAbort = 3, ModeAsk = 4 };

  CQVCONVJobOverwriteSettings();
  ~CQVCONVJobOverwriteSettings() override;

  // Shows the Overwrite dialog: 0 Replace, 1 Skip, 2 Rename, 3 Abort, -1 none.
  virtual int Ask(LPCSTR fileName, BOOL allowSkip);

  INT32 GetMode() const { return m_nMode; }
  void SetMode(INT32 mode) { m_nMode = mode; }
  // Remembered answer -1, abort flag 0 (a new run of the queue).
  void ResetAnswer();
  INT32 IsAborted() const { return m_bAborted; }
  INT32 GetRememberedAnswer() const { return m_nAnswer; }
  // 1 write the target (the path may have become a free name), 0 do not write.
  int CheckTarget(CString& path);
  // Rename: the first free name among tries candidates.
  void MakeUniqueName(CString& path, int tries);
  SmartPtr<CQVCONVRenamingTemplateModel> GetRenamingTemplate() { return m_template; }

  // Mode, then the renaming template's record.
  void Serialize(CArchive& ar) override;

  LONG AddRef() override { return CRefCountImpl<CZRSubjectObserver>::AddRef(); }
  LONG Release() override { return CRefCountImpl<CZRSubjectObserver>::Release(); }

  // The Overwrite dialog: caption, question, mode (0 with Skip, 1 without) → its result bits
  // (1 Replace, 2 Skip, 4 Rename, 8 Abort, 0x100 apply to all). The views install it; without
  // one the question is answered with 0 (no answer).
  typedef UINT (*AskFunction)(LPCSTR caption, LPCSTR question, int dialogMode);
  static void SetAskFunction(AskFunction ask);

 protected:
  INT32 m_nMode = ModeAsk;
  INT32 m_nAnswer = -1;
  INT32 m_bAborted = 0;
  SmartPtr<CQVCONVRenamingTemplateModel> m_template;
  SmartPtr<CZRFileUtility> m_fileUtility;
};

// The process-wide overwrite settings, made on the first call.
SmartPtr<CQVCONVJobOverwriteSettings> GetJobOverwriteSettings();
// The renaming messages: 0 couldn't rename, 1 too long.
CString GetRenamingMessageText(int index);
