// The video options a device profile carries beside its target format: de-interlacing, the frame
// rate and the frame size. Plain observable values with a stored form; each change is announced
// to the observers of the option (the owning profile's listener among them).
#pragma once

#include <afx.h>
#include <afxtempl.h>

#include <map>
#include <utility>
#include <vector>

#include "core/enumeration.h"
#include "core/message.h"
#include "core/refcount.h"
#include "core/serializable.h"
#include "core/subject.h"
#include "text/string_depository.h"

extern int ProfileDeInterlaceEnabledChanged;
extern int ProfileFrameRateEnabledChanged;
extern int ProfileFrameRateModeChanged;
extern int ProfileFrameRateStandardChanged;
extern int ProfileFrameRateCustomChanged;
extern int ProfileResizeEnabledChanged;
extern int ProfileResizeModeChanged;
extern int ProfileResizeKeepAspectChanged;
extern int ProfileResizeMethodChanged;
extern int ProfileResizeSecondModeChanged;
extern int ProfileResizeStandardSizeChanged;
extern int ProfileResizeCustomSizeChanged;
extern int ProfileResizeSizeListChanged;

// Labels of the standard frame rates (5), resize methods (4) and standard frame sizes (25),
// keyed by the enumeration value.
extern const CZRStringDepository FrameRateLabels;
extern const CZRStringDepository ResizeMethodLabels;
extern const CZRStringDepository FrameSizeLabels;

// The on/off flag every option has. Stored form: DWORD Enabled.
class CQVProfOptionsInfo : public IZRSerializable {
 public:
  CQVProfOptionsInfo() = default;
  void Serialize(CArchive& ar) override;
  ~CQVProfOptionsInfo() override = default;
  virtual BOOL GetEnabled() { return m_bEnabled; }
  // Stores only when the truth value changes, so the old raw value stays otherwise.
  virtual void SetEnabled(BOOL enabled);

 protected:
  INT32 m_bEnabled = 0;
};

// The option's subject part: counted, notified with no sender.
class CQVProfOptionsSubject : public CRefCountImpl<CZRSubjectObserver> {
 protected:
  void Send(int message);
};

class CQVProfOptionsDeInterlaceInfo : public CQVProfOptionsInfo, public CQVProfOptionsSubject {
 public:
  // Base part, then Enabled again (8 bytes).
  void Serialize(CArchive& ar) override;
  // Stores as the base, always notifies.
  void SetEnabled(BOOL enabled) override;
};

class CQVProfOptionsFrameRateInfo : public CQVProfOptionsInfo, public CQVProfOptionsSubject {
 public:
  enum ENUM_RAMERATE : INT32 {
    RATE_23_976 = 0,
    RATE_24 = 1,
    RATE_25 = 2,
    RATE_29_97 = 3,
    RATE_30 = 4,
  };

  CQVProfOptionsFrameRateInfo();
  ~CQVProfOptionsFrameRateInfo() override;

  // Base part; Enabled, Mode, StandardRate (DWORDs); CustomRate (double): 24 bytes. Loading hands
  // the own values to their setters once all are read.
  void Serialize(CArchive& ar) override;
  void SetEnabled(BOOL enabled) override;

  INT32 GetMode() const { return m_nMode; }
  void SetMode(INT32 mode);
  ENUM_RAMERATE GetStandardRate() const { return m_eStandardRate; }
  void GetStandardRate(ENUM_RAMERATE& rate) { rate = m_eStandardRate; }
  void SetStandardRate(ENUM_RAMERATE rate);
  double GetCustomRate() const { return m_dCustomRate; }
  // Kept within 1 to 100.
  void SetCustomRate(double rate);
  // Frames per second of a standard rate (0 for a value outside the table).
  double GetRateValue(ENUM_RAMERATE rate) const;
  IZREnumContainer* GetRateEnumeration() const { return m_rates.Get(); }

 private:
  void FillRates(IZREnumeration<ENUM_RAMERATE>& enumeration);

  std::map<ENUM_RAMERATE, double> m_rateTable;
  SmartPtr<CZREnumContainer<CQVProfOptionsFrameRateInfo, ENUM_RAMERATE>> m_rates;
  INT32 m_nMode = 0;
  ENUM_RAMERATE m_eStandardRate = RATE_23_976;
  double m_dCustomRate = 0.0;
};

// The resize processor's methods, listed in the order Normal, Resample, Bresenham, Bicubic.
enum ResizeMethod : INT32 {
  ResizeMethod_Normal = 0,
  ResizeMethod_Bresenham = 1,
  ResizeMethod_Resample = 2,
  ResizeMethod_Bicubic = 4,
};

class CQVProfOptionsResizeInfo : public CQVProfOptionsInfo, public CQVProfOptionsSubject {
 public:
  // Values 0 to 24; see FrameSizeLabels.
  enum ENUM_SIZE : INT32 {
    SIZE_640x480 = 0,
    SIZE_352X576 = 24,
  };
  static constexpr int kStandardSizeCount = 25;

  CQVProfOptionsResizeInfo();
  ~CQVProfOptionsResizeInfo() override;

  // Base part; Enabled, Mode, KeepAspectRatio, Method, SecondMode, StandardSize, CustomWidth,
  // CustomHeight, the list count and the list's pairs (DWORDs): 40 + 8 x count bytes. Loading
  // hands the values to their setters once all are read; list entries that AddListSize refuses
  // are skipped.
  void Serialize(CArchive& ar) override;
  void SetEnabled(BOOL enabled) override;

  INT32 GetMode() const { return m_nMode; }
  void SetMode(INT32 mode);
  BOOL GetKeepAspectRatio() const { return m_bKeepAspectRatio; }
  void SetKeepAspectRatio(BOOL keep);
  ResizeMethod GetMethod() const { return m_eMethod; }
  void GetMethod(ResizeMethod& method) { method = m_eMethod; }
  void SetMethod(ResizeMethod method);
  INT32 GetSecondMode() const { return m_nSecondMode; }
  void SetSecondMode(INT32 mode);
  ENUM_SIZE GetStandardSize() const { return m_eStandardSize; }
  void GetStandardSize(ENUM_SIZE& size) { size = m_eStandardSize; }
  void SetStandardSize(ENUM_SIZE size);
  INT32 GetCustomWidth() const { return m_nCustomWidth; }
  INT32 GetCustomHeight() const { return m_nCustomHeight; }
  // Not range-checked; each notifies ProfileResizeCustomSizeChanged.
  void SetCustomWidth(INT32 width);
  void SetCustomHeight(INT32 height);
  // Width and height of a standard size ((0, 0) outside the table).
  std::pair<INT32, INT32> GetSizeValue(ENUM_SIZE size) const;

  // Each side 16 to 2048, no duplicates: CZRException "Size range from 16 to 2048" or "Size
  // already exist".
  void AddListSize(INT32 width, INT32 height);
  int FindListSize(INT32 width, INT32 height) const;
  // CZRException "Error: Index out of scope".
  void GetListSize(int index, INT32& width, INT32& height) const;
  int GetListSizeCount() const { return static_cast<int>(m_sizeList.size()); }

  IZREnumContainer* GetMethodEnumeration() const { return m_methods.Get(); }
  IZREnumContainer* GetSizeEnumeration() const { return m_sizes.Get(); }

 private:
  void FillMethods(IZREnumeration<ResizeMethod>& enumeration);
  void FillSizes(IZREnumeration<ENUM_SIZE>& enumeration);

  std::map<ENUM_SIZE, std::pair<INT32, INT32>> m_sizeTable;
  SmartPtr<CZREnumContainer<CQVProfOptionsResizeInfo, ResizeMethod>> m_methods;
  SmartPtr<CZREnumContainer<CQVProfOptionsResizeInfo, ENUM_SIZE>> m_sizes;
  INT32 m_nMode = 0;
  INT32 m_bKeepAspectRatio = 1;
  ResizeMethod m_eMethod = ResizeMethod_Bresenham;
  INT32 m_nSecondMode = 0;
  ENUM_SIZE m_eStandardSize = SIZE_640x480;
  std::vector<std::pair<INT32, INT32>> m_sizeList;
  INT32 m_nCustomWidth = 8;
  INT32 m_nCustomHeight = 8;
};
