// The still-image writer and ISO multiplexer wrappers.
#include "engine/target_writers.h"

using qvconv_filters::CheckHResult;
using qvconv_filters::Guarded;

// ---- still-image writer ----

CQVCONVConverterStillWriter::CQVCONVConverterStillWriter()
    : CQVCONVConverterTargetFilterWrapper<IZRStlImgWrt>("Still Images Writer Filter") {}

// ApplyStillOptions can turn the prompt on again afterwards; with useDefaults set it returns early
// and this choice stays.
void CQVCONVConverterStillWriter::ApplySettings() { SetPromptOverwrite(false); }

INT32 CQVCONVConverterStillWriter::GetFormat() {
  LONG format = 0;
  CheckHResult(Call([&](IZRStlImgWrt* w) { return w->get_Format(&format); }));
  return format;
}

void CQVCONVConverterStillWriter::SetFormat(INT32 format) {
  CheckHResult(Call([&](IZRStlImgWrt* w) { return w->put_Format(format); }));
}

INT32 CQVCONVConverterStillWriter::GetSubFormatCount(INT32 format) {
  LONG count = 0;
  CheckHResult(Call([&](IZRStlImgWrt* w) { return w->GetSubFormatCount(format, &count); }));
  return count;
}

void CQVCONVConverterStillWriter::SetSubFormat(INT32 subFormat) {
  CheckHResult(Call([&](IZRStlImgWrt* w) { return w->put_SubFormat(subFormat); }));
}

bool CQVCONVConverterStillWriter::SupportsQualityFactor() {
  VARIANT_BOOL on = VARIANT_FALSE;
  CheckHResult(Call([&](IZRStlImgWrt* w) { return w->get_SupportsQualityFactor(&on); }));
  // VARIANT_TRUE is -1, not 1, so the answer is compared with VARIANT_FALSE.
  return on != VARIANT_FALSE;
}

void CQVCONVConverterStillWriter::SetQualityFactor(INT32 quality) {
  Guarded("Error occurred while trying to set the still format quality factor", [&] {
    // Any failure code is replaced by one invalid-argument exception with a fixed text; the code
    // itself is not passed on.
    if (FAILED(Call([&](IZRStlImgWrt* w) { return w->put_QualityFactor(quality); })))
      throw CZRInvalidArgumentException("Couldn't set the specified quality factor.");
  });
}

bool CQVCONVConverterStillWriter::SupportsMultiPage() {
  return Guarded("Error occurred while trying to get still format support for multi-pages", [&] {
    VARIANT_BOOL on = VARIANT_FALSE;
    CheckHResult(Call([&](IZRStlImgWrt* w) { return w->get_SupportsMultiPage(&on); }));
    return on != VARIANT_FALSE;
  });
}

void CQVCONVConverterStillWriter::SetMultiPage(bool on) {
  Guarded("Error occurred while trying to set still format option for multi-pages",
          [&] { CheckHResult(Call([&](IZRStlImgWrt* w) { return w->put_MultiPage(ZRVariantBool(on)); })); });
}

void CQVCONVConverterStillWriter::SetPromptOverwrite(bool on) {
  Guarded("Error occurred while trying to set still prompt for overwrite",
          [&] { CheckHResult(Call([&](IZRStlImgWrt* w) { return w->put_PromptOverwrite(ZRVariantBool(on)); })); });
}

void CQVCONVConverterStillWriter::SetNumberingDigits(INT32 digits) {
  Guarded("Error occurred while trying to set still overwrite numbering digits",
          [&] { CheckHResult(Call([&](IZRStlImgWrt* w) { return w->put_NumberingDigits(digits); })); });
}

// The format goes first because SetSubFormat and the two Supports questions name no format of
// their own. Sub-format, multi-page and quality are sent only when the writer reports support for
// them. Nothing is rolled back when a later step fails.
void CQVCONVConverterStillWriter::ApplyStillOptions(const CQVCONVStillOptions& o) {
  if (o.useDefaults) return;
  SetFormat(o.format);
  // A format with a count of 0 leaves o.subFormat unused.
  if (GetSubFormatCount(o.format) > 0) SetSubFormat(o.subFormat);
  if (SupportsMultiPage()) SetMultiPage(o.multiPage != 0);
  SetPromptOverwrite(o.promptOverwrite != 0);
  SetNumberingDigits(o.numberingDigits);
  if (SupportsQualityFactor()) SetQualityFactor(o.qualityFactor);
}

// Frees the returned string before the result is checked, so a failing call does not leak it. The
// text is copied first, and a null text counts as empty.
CString CQVCONVConverterStillWriter::GetExtension(INT32 format) {
  return Guarded("Error occurred while trying to Get Still Format Extension", [&] {
    BSTR text = nullptr;
    HRESULT hr = Call([&](IZRStlImgWrt* w) { return w->GetExtension(format, &text); });
    CString extension(text ? static_cast<const char16_t*>(text) : u"");
    SysFreeString(text);
    CheckHResult(hr);
    // ".tif" has one leading dot and gives "tif"; a text of nothing but dots gives an empty
    // string, because the loop stops at the length.
    int dots = 0;
    while (dots < extension.GetLength() && extension[dots] == '.') ++dots;
    return extension.Mid(dots);
  });
}

// ---- ISO multiplexer ----

CQVCONVConverterISOWriter::CQVCONVConverterISOWriter()
    : CQVCONVConverterTargetFilterWrapper<IZMIsoMux>("ISO Multiplexer Filter") {}

// Works on the interface directly instead of through Call, because the BSTR has to live across the
// call. A null title is sent as an empty one.
void CQVCONVConverterISOWriter::SetTitle(LPCSTR title) {
  IZMIsoMux* mux = GetInterface();
  CStringW wide(title ? title : "");
  BSTR text = SysAllocString(wide);
  HRESULT hr = mux->put_Title(text);
  // The string and the interface reference are both given back before CheckHResult, so a failed
  // put_Title leaks neither.
  SysFreeString(text);
  mux->Release();
  CheckHResult(hr);
}

void CQVCONVConverterISOWriter::ConfigureMultiplexer() {
  CheckHResult(Call([](IZMIsoMux* m) { return m->put_SettingA(ZMIso_Device); }));
}
