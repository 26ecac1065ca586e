// The common base of a task's video-processor options (resize, crop, de-interlace): an enabled
// flag and one selected outside processor whose settings it stores, applies to a conversion or
// playback object, and edits through the processor's own property page.
#pragma once

#include <afx.h>

#include "core/refcount.h"
#include "core/serializable.h"
#include "engine/processor.h"

class CQVCONVConverter;
struct IzrmmPlay;

class CQVCONVVideoOptionsInfo : public IZRSerializable {
 public:
  explicit CQVCONVVideoOptionsInfo(LPCSTR processorMoniker);

  void Serialize(CArchive& ar) override;
  ~CQVCONVVideoOptionsInfo() override;
  virtual void ApplyToPlayer(IzrmmPlay* player);
  virtual void ApplyToConverter(CQVCONVConverter* converter);
  virtual BOOL IsEnabled() { return m_bEnabled; }
  virtual void SetEnabled(BOOL enabled);
  virtual void EditProcessorSettings(HWND parent);

  // Per-kind hooks; index is the processor's place among the object's selected processors.
  virtual void PlayerDefaults(IzrmmPlay* player, int index) = 0;
  virtual void ConverterDefaults(CQVCONVConverter* converter, int index) = 0;
  virtual void ApplyToPlayerProcessor(IzrmmPlay* player, int index) = 0;
  virtual void ApplyToConverterProcessor(CQVCONVConverter* converter, int index) = 0;
  virtual void ReadFromConverterProcessor(CQVCONVConverter* converter, int index) = 0;

  SmartPtr<CQVCONVProcessor> GetProcessor() { return m_processor; }

 protected:
  // Selects the processor, writes its settings (or the kind's defaults) and lets the kind finish;
  // the processor's index.
  int ApplyProcessorToConverter(CQVCONVConverter* converter);

  BOOL m_bEnabled = 0;
  SmartPtr<CQVCONVProcessor> m_processor;
};

// The filter of the play object's selected video processor at the index (a new reference);
// CZRHRFailedException with the library's HRESULT.
IUnknown* GetPlayVideoProcessor(IzrmmPlay* play, int index);
