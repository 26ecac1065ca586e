// Content properties of network and ASF sources (IAMMediaContent).
#pragma once

#include <oaidl.h>

#include "strmif.h"

// Offers descriptive texts and links about a piece of media through getters alone, each returning
// a BSTR that the caller must free. Deriving from IDispatch opens them to scripting and puts its
// slots ahead of these, so the declaration order is part of the binary contract.
ZR_INTERFACE(IAMMediaContent, "FA2AA8F4-8B62-11D0-A520-000000000000") : public IDispatch {
  STDMETHOD(get_AuthorName)(BSTR* pbstrAuthorName) PURE;
  STDMETHOD(get_Title)(BSTR* pbstrTitle) PURE;
  STDMETHOD(get_Rating)(BSTR* pbstrRating) PURE;
  STDMETHOD(get_Description)(BSTR* pbstrDescription) PURE;
  STDMETHOD(get_Copyright)(BSTR* pbstrCopyright) PURE;
  STDMETHOD(get_BaseURL)(BSTR* pbstrBaseURL) PURE;
  STDMETHOD(get_LogoURL)(BSTR* pbstrLogoURL) PURE;
  STDMETHOD(get_LogoIconURL)(BSTR* pbstrLogoURL) PURE;
  STDMETHOD(get_WatermarkURL)(BSTR* pbstrWatermarkURL) PURE;
  STDMETHOD(get_MoreInfoURL)(BSTR* pbstrMoreInfoURL) PURE;
  STDMETHOD(get_MoreInfoBannerImage)(BSTR* pbstrMoreInfoBannerImage) PURE;
  STDMETHOD(get_MoreInfoBannerURL)(BSTR* pbstrMoreInfoBannerURL) PURE;
  STDMETHOD(get_MoreInfoText)(BSTR* pbstrMoreInfoText) PURE;
};
