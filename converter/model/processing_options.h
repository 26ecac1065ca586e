// A task's three video-processing options: resize, crop and de-interlace.
#pragma once

#include <afx.h>
#include <atltypes.h>

#include "model/video_options.h"
#include "core/enumeration.h"
#include "core/subject.h"

extern const CString g_strResizeProcessorMoniker;
extern const CString g_strCropProcessorMoniker;
extern const CString g_strDeInterlaceProcessorMoniker;

// Methods of the resize processor.
enum QVResizeMethod : INT32 { QVRM_NORMAL = 0, QVRM_BRESENHAM = 1, QVRM_RESAMPLE = 2, QVRM_BICUBIC = 4 };

// Holds the resize settings apart from any processor: the Apply methods push them to the processor
// at an index, and ReadFromConverterProcessor pulls the flag and method back. It is also a
// subject, so its setters tell observers.
class CQVCONVResizeInfo : public CQVCONVVideoOptionsInfo, public CRefCountImpl<CZRSubjectObserver> {
 public:
  static int ResizeInfoEnabledChanged;
  static int ResizeInfoMethodChanged;
  static int ResizeInfoModeChanged;

  CQVCONVResizeInfo(INT32 width, INT32 height);
  ~CQVCONVResizeInfo() override;

  void Serialize(CArchive& ar) override;
  void SetEnabled(BOOL enabled) override;
  void SetResizeQuality(INT32 method);
  INT32 GetResizeQuality() const { return m_nResizeQuality; }
  // 0 keeps a 4:3 frame, 1 a 16:9 frame, 2 leaves the size to the processor.
  void SetResizeParam(INT32 mode);
  INT32 GetResizeParam() const { return m_nResizeMode; }
  // Fixed by the constructor; no setter or Serialize changes it.
  CSize GetTargetSize() const { return m_targetSize; }
  // Hands out the shared container itself, not a copy.
  SmartPtr<CZREnumContainer<CQVCONVResizeInfo, INT32>> GetMethodsContainer() { return m_methods; }
  void FillMethods(IZREnumeration<INT32>& enumeration);

  // Resize has no defaults to push to a processor, so both calls are deliberately empty.
  void PlayerDefaults(IzrmmPlay*, int) override {}
  void ConverterDefaults(CQVCONVConverter*, int) override {}
  void ApplyToPlayerProcessor(IzrmmPlay* player, int index) override;
  void ApplyToConverterProcessor(CQVCONVConverter* converter, int index) override;
  void ReadFromConverterProcessor(CQVCONVConverter* converter, int index) override;

  // Names one counter explicitly, so that AddRef and Release act on the same count whichever base
  // the object is reached through.
  LONG AddRef() override { return CRefCountImpl<CZRSubjectObserver>::AddRef(); }
  LONG Release() override { return CRefCountImpl<CZRSubjectObserver>::Release(); }

 protected:
  // The template body is in the .cpp file, so only code there can instantiate it.
  template <class Wrapper>
  void ApplyResize(Wrapper& wrapper);
  void Send(int messageId);
  // Goes through SetResizeQuality so that observers are told and an unchanged method stays silent.
  void SetMethodHook(INT32 method) { SetResizeQuality(method); }
  void GetMethodHook(INT32& method) { method = m_nResizeQuality; }

  // Fallback for modes 0 and 1, used when the processor reports a width or height below 1.
  CSize m_targetSize;
  SmartPtr<CZREnumContainer<CQVCONVResizeInfo, INT32>> m_methods;
  // Expected to hold a QVResizeMethod value; the enumerators skip 3.
  INT32 m_nResizeQuality = QVRM_BRESENHAM;
  // With the default 2, applying passes on the enabled flag and the method but sets no size.
  INT32 m_nResizeMode = 2;
};

// Adds no settings beyond the enabled flag and does not override Serialize, so what is stored is
// left to the base class.
class CQVCONVCropInfo : public CQVCONVVideoOptionsInfo, public CRefCountImpl<CZRSubjectObserver> {
 public:
  static int CropInfoEnabledChanged;

  CQVCONVCropInfo();

  void SetEnabled(BOOL enabled) override;
  void PlayerDefaults(IzrmmPlay*, int) override {}
  void ConverterDefaults(CQVCONVConverter*, int) override {}
  void ApplyToPlayerProcessor(IzrmmPlay* player, int index) override;
  void ApplyToConverterProcessor(CQVCONVConverter* converter, int index) override;
  void ReadFromConverterProcessor(CQVCONVConverter* converter, int index) override;

  LONG AddRef() override { return CRefCountImpl<CZRSubjectObserver>::AddRef(); }
  LONG Release() override { return CRefCountImpl<CZRSubjectObserver>::Release(); }
};

// Unlike resize and crop, this option has real defaults: both Defaults methods select a mode on
// the processor. Like crop, it adds no stored fields of its own.
class CQVCONVDeInterlaceInfo : public CQVCONVVideoOptionsInfo, public CRefCountImpl<CZRSubjectObserver> {
 public:
  static int DeInterlaceInfoEnabledChanged;

  CQVCONVDeInterlaceInfo();

  void SetEnabled(BOOL enabled) override;
  void PlayerDefaults(IzrmmPlay* player, int index) override;
  void ConverterDefaults(CQVCONVConverter* converter, int index) override;
  void ApplyToPlayerProcessor(IzrmmPlay* player, int index) override;
  void ApplyToConverterProcessor(CQVCONVConverter* converter, int index) override;
  void ReadFromConverterProcessor(CQVCONVConverter* converter, int index) override;

  LONG AddRef() override { return CRefCountImpl<CZRSubjectObserver>::AddRef(); }
  LONG Release() override { return CRefCountImpl<CZRSubjectObserver>::Release(); }
};
