// The graph log's record dumps: structures, media types, samples, filters, pins and graphs. Every
// record holds the log's lock for its whole length, so records written from several threads stay
// whole; the indent level is restored on every path out of a record.
#include <cstdint>
#include <string>

#include "graph/trace.h"
#include "server/guid_name.h"
#include "server/log_file.h"
#include "server/log_record.h"

using namespace zrmmlog;

// ---- single lines ----

STDMETHODIMP CLogFile::WriteValue(LPCWSTR pszLabel, REFGUID guid) {
  // A single line needs no Record: Printf hands the whole text to WriteText, which takes the lock
  // itself.
  return Printf(u"%s = %s\n", Label(pszLabel), GuidText(guid).c_str());
}

// Like WriteValue, but with a readable name in front of the GUID text. The name is a BSTR owned
// here; when the lookup leaves it null, "Unknown" is printed, and SysFreeString accepts null.
STDMETHODIMP CLogFile::WriteValue2(LPCWSTR pszLabel, REFGUID guid) {
  BSTR name = nullptr;
  GuidToName(guid, &name);
  HRESULT hr = Printf(u"%s = %s %s\n", Label(pszLabel), name ? name : u"Unknown", GuidText(guid).c_str());
  SysFreeString(name);
  return hr;
}

STDMETHODIMP CLogFile::WriteRect(LPCWSTR pszLabel, const RECT* pRect) {
  // Unlike the record dumps, which accept null and write a short or empty record, this returns an
  // error and writes nothing.
  if (!pRect) return E_POINTER;
  return Printf(u"%s = (%d, %d)-(%d, %d)\n", Label(pszLabel), int(pRect->left), int(pRect->top), int(pRect->right),
                int(pRect->bottom));
}

// ---- structures ----

STDMETHODIMP CLogFile::WriteHexDump(LPCWSTR pszLabel, const BYTE* pData, DWORD cbData) {
  // Null data gives an empty record whatever the count says, and so does a zero count.
  Record record(*this, pszLabel);
  LOG_CHECK(record.Begun());
  if (pData) {
    for (DWORD offset = 0; offset < cbData; offset += 16) {
      // The last line may be short: for 20 bytes the runs are 16 and 4.
      const DWORD run = cbData - offset < 16 ? cbData - offset : 16;
      std::u16string line = win32::Format(u"%.8I64X ", Address(pData + offset));
      for (DWORD i = 0; i < run; ++i) line += win32::Format(u" %.2X", unsigned(pData[offset + i]));
      // Each missing byte is replaced by three blanks, the width of one " XX" group, so the text
      // column stays aligned. A run of 4 gets 12 * 3 = 36 blanks.
      line.append(size_t(16 - run) * 3, u' ');
      line += u"  ";
      for (DWORD i = 0; i < run; ++i) {
        // Only printable ASCII is shown as itself. Everything else becomes a dot, so a zero byte
        // cannot end the string early and a line feed cannot break the line.
        BYTE c = pData[offset + i];
        line += (c >= 0x20 && c < 0x7F) ? char16_t(c) : u'.';
      }
      line += u'\n';
      LOG_CHECK(WriteText(line.c_str()));
    }
  }
  return record.End();
}

STDMETHODIMP CLogFile::WriteWaveFormat(LPCWSTR pszLabel, const WAVEFORMATEX* pwfx) {
  // SIZE_MAX means the length is unknown, so the structure's own size field is trusted. The other
  // public structure dumps pass it for the same reason; WriteMediaType passes the real block size
  // instead.
  return DumpWaveFormat(pszLabel, pwfx, SIZE_MAX);
}

HRESULT CLogFile::DumpWaveFormat(LPCWSTR pszLabel, const WAVEFORMATEX* pwfx, size_t cbAvail) {
  Record record(*this, pszLabel);
  LOG_CHECK(record.Begun());
  // The address is written before the null test, so a null pointer still leaves a record showing
  // address zero. The other structure and object dumps follow the same order.
  LOG_CHECK(Printf(u"address = 0x%.8I64X\n", Address(pwfx)));
  if (pwfx) {
    LOG_CHECK(Printf(u"format tag = %d\n", int(pwfx->wFormatTag)));
    LOG_CHECK(Printf(u"channels = %d\n", int(pwfx->nChannels)));
    LOG_CHECK(Printf(u"samples per sec = %d\n", int(pwfx->nSamplesPerSec)));
    LOG_CHECK(Printf(u"avg bytes per sec = %d\n", int(pwfx->nAvgBytesPerSec)));
    LOG_CHECK(Printf(u"block align = %d\n", int(pwfx->nBlockAlign)));
    LOG_CHECK(Printf(u"bits per sample = %d\n", int(pwfx->wBitsPerSample)));
    LOG_CHECK(Printf(u"extra data size = %d\n", int(pwfx->cbSize)));
    if (pwfx->cbSize != 0) {
      // The extra bytes follow the 18-byte structure; never past what the caller has.
      size_t extra = pwfx->cbSize;
      // With cbSize 22 and a 30-byte block, 30 - 18 = 12 bytes are dumped. With 18 bytes or fewer
      // nothing is left and the dump is empty, while the line above still shows the declared 22.
      if (cbAvail != SIZE_MAX) extra = cbAvail > 18 ? std::min(extra, cbAvail - 18) : 0;
      LOG_CHECK(WriteHexDump(u"extra data", reinterpret_cast<const BYTE*>(pwfx) + 18, DWORD(extra)));
    }
  }
  return record.End();
}

STDMETHODIMP CLogFile::WriteBitmapInfoHeader(LPCWSTR pszLabel, const BITMAPINFOHEADER* pbih) {
  return DumpBitmapInfoHeader(pszLabel, pbih, SIZE_MAX);
}

// Reads the header's own biSize to decide how much of it exists. The named fields need the full 40
// bytes; a smaller value gets only its size written.
HRESULT CLogFile::DumpBitmapInfoHeader(LPCWSTR pszLabel, const BITMAPINFOHEADER* pbih, size_t cbAvail) {
  Record record(*this, pszLabel);
  LOG_CHECK(record.Begun());
  LOG_CHECK(Printf(u"address = 0x%.8I64X\n", Address(pbih)));
  if (pbih) {
    if (pbih->biSize >= 40) {
      LOG_CHECK(Printf(u"width = %d\n", int(pbih->biWidth)));
      LOG_CHECK(Printf(u"height = %d\n", int(pbih->biHeight)));
      LOG_CHECK(Printf(u"planes = %d\n", int(pbih->biPlanes)));
      LOG_CHECK(Printf(u"bit count = %d\n", int(pbih->biBitCount)));
      LOG_CHECK(Printf(u"compression = 0x%.8X\n", unsigned(pbih->biCompression)));
      LOG_CHECK(Printf(u"image size = %d\n", int(pbih->biSizeImage)));
      LOG_CHECK(Printf(u"x pels per meter = %d\n", int(pbih->biXPelsPerMeter)));
      LOG_CHECK(Printf(u"y pels per meter = %d\n", int(pbih->biYPelsPerMeter)));
      LOG_CHECK(Printf(u"colors used = %d\n", int(pbih->biClrUsed)));
      LOG_CHECK(Printf(u"colors important = %d\n", int(pbih->biClrImportant)));
      LOG_CHECK(Printf(u"extra data size = %d\n", int(pbih->biSize - 40)));
      if (pbih->biSize != 40) {
        size_t extra = pbih->biSize - 40;
        // The same limit as for wave formats, with a 40-byte base: biSize 52 in a 48-byte block
        // declares 12 extra bytes, of which 48 - 40 = 8 are dumped.
        if (cbAvail != SIZE_MAX) extra = cbAvail > 40 ? std::min(extra, cbAvail - 40) : 0;
        LOG_CHECK(WriteHexDump(u"extra data", reinterpret_cast<const BYTE*>(pbih) + 40, DWORD(extra)));
      }
    } else {
      LOG_CHECK(Printf(u"structure size = %d\n", int(pbih->biSize)));
    }
  }
  return record.End();
}

STDMETHODIMP CLogFile::WriteVideoInfo(LPCWSTR pszLabel, const VIDEOINFOHEADER* pvih) {
  return DumpVideoInfo(pszLabel, pvih, SIZE_MAX);
}

// The caller must make sure a limited cbAvail covers the whole VIDEOINFOHEADER, as WriteMediaType
// does. The fixed fields are read without a test, and the subtraction below would wrap around for
// a smaller value.
HRESULT CLogFile::DumpVideoInfo(LPCWSTR pszLabel, const VIDEOINFOHEADER* pvih, size_t cbAvail) {
  Record record(*this, pszLabel);
  LOG_CHECK(record.Begun());
  LOG_CHECK(Printf(u"address = 0x%.8I64X\n", Address(pvih)));
  if (pvih) {
    LOG_CHECK(WriteRect(u"source rectangle", &pvih->rcSource));
    LOG_CHECK(WriteRect(u"target rectangle", &pvih->rcTarget));
    LOG_CHECK(Printf(u"bit rate = %d\n", int(pvih->dwBitRate)));
    LOG_CHECK(Printf(u"bit error rate = %d\n", int(pvih->dwBitErrorRate)));
    LOG_CHECK(Printf(u"avg time per frame = %I64d\n", pvih->AvgTimePerFrame));
    const size_t at = offsetof(VIDEOINFOHEADER, bmiHeader);
    // The bitmap header gets what remains after its offset. With a block of exactly 88 bytes that
    // is 88 - 48 = 40, so no extra bytes are read even if biSize claims some. SIZE_MAX is passed
    // on unchanged to keep its meaning of no limit.
    LOG_CHECK(DumpBitmapInfoHeader(u"bitmap info", &pvih->bmiHeader, cbAvail == SIZE_MAX ? SIZE_MAX : cbAvail - at));
  }
  return record.End();
}

STDMETHODIMP CLogFile::WriteVideoInfo2(LPCWSTR pszLabel, const VIDEOINFOHEADER2* pvih2) {
  return DumpVideoInfo2(pszLabel, pvih2, SIZE_MAX);
}

// Follows DumpVideoInfo with the additional fields of the second structure, and has the same
// precondition: a limited cbAvail must be at least sizeof(VIDEOINFOHEADER2).
HRESULT CLogFile::DumpVideoInfo2(LPCWSTR pszLabel, const VIDEOINFOHEADER2* pvih2, size_t cbAvail) {
  Record record(*this, pszLabel);
  LOG_CHECK(record.Begun());
  LOG_CHECK(Printf(u"address = 0x%.8I64X\n", Address(pvih2)));
  if (pvih2) {
    LOG_CHECK(WriteRect(u"source rectangle", &pvih2->rcSource));
    LOG_CHECK(WriteRect(u"target rectangle", &pvih2->rcTarget));
    LOG_CHECK(Printf(u"bit rate = %d\n", int(pvih2->dwBitRate)));
    LOG_CHECK(Printf(u"bit error rate = %d\n", int(pvih2->dwBitErrorRate)));
    LOG_CHECK(Printf(u"avg time per frame = %I64d\n", pvih2->AvgTimePerFrame));
    LOG_CHECK(Printf(u"interlace flags = 0x%.8X\n", unsigned(pvih2->dwInterlaceFlags)));
    LOG_CHECK(Printf(u"copy protect flags = 0x%.8X\n", unsigned(pvih2->dwCopyProtectFlags)));
    LOG_CHECK(Printf(u"aspect ratio x = %d\n", int(pvih2->dwPictAspectRatioX)));
    LOG_CHECK(Printf(u"aspect ratio y = %d\n", int(pvih2->dwPictAspectRatioY)));
    LOG_CHECK(Printf(u"reserved 1 = 0x%.8X\n", unsigned(pvih2->dwReserved1)));
    LOG_CHECK(Printf(u"reserved 2 = 0x%.8X\n", unsigned(pvih2->dwReserved2)));
    const size_t at = offsetof(VIDEOINFOHEADER2, bmiHeader);
    LOG_CHECK(DumpBitmapInfoHeader(u"bitmap info", &pvih2->bmiHeader, cbAvail == SIZE_MAX ? SIZE_MAX : cbAvail - at));
  }
  return record.End();
}

// Writes the common fields, then picks the dump for the format block from formattype. A zero size
// or null block pointer ends the record after the size line.
STDMETHODIMP CLogFile::WriteMediaType(LPCWSTR pszLabel, const AM_MEDIA_TYPE* pmt) {
  Record record(*this, pszLabel);
  LOG_CHECK(record.Begun());
  LOG_CHECK(Printf(u"address = 0x%.8I64X\n", Address(pmt)));
  if (pmt) {
    LOG_CHECK(WriteValue2(u"majortype", pmt->majortype));
    LOG_CHECK(WriteValue2(u"subtype", pmt->subtype));
    LOG_CHECK(Printf(u"fixed size samples = %s\n", Bool(pmt->bFixedSizeSamples)));
    LOG_CHECK(Printf(u"temporal compression = %s\n", Bool(pmt->bTemporalCompression)));
    LOG_CHECK(Printf(u"sample size = %d\n", int(pmt->lSampleSize)));
    LOG_CHECK(WriteValue(u"formattype", pmt->formattype));
    LOG_CHECK(Printf(u"format size = %d\n", int(pmt->cbFormat)));
    if (pmt->cbFormat != 0 && pmt->pbFormat) {
      // A format block shorter than its structure is shown as bytes; what a structure says
      // follows it is never read past the block.
      const size_t cb = pmt->cbFormat;
      const BYTE* p = pmt->pbFormat;
      // Both the format GUID and the minimum size must match. A 16-byte block marked
      // FORMAT_WaveFormatEx therefore falls through to the hex dump, because cbSize would lie
      // outside it.
      if (pmt->formattype == FORMAT_WaveFormatEx && cb >= 18)
        LOG_CHECK(DumpWaveFormat(u"waveformatex", reinterpret_cast<const WAVEFORMATEX*>(p), cb));
      else if (pmt->formattype == FORMAT_VideoInfo && cb >= sizeof(VIDEOINFOHEADER))
        LOG_CHECK(DumpVideoInfo(u"videoinfo", reinterpret_cast<const VIDEOINFOHEADER*>(p), cb));
      else if (pmt->formattype == FORMAT_VideoInfo2 && cb >= sizeof(VIDEOINFOHEADER2))
        LOG_CHECK(DumpVideoInfo2(u"videoinfo2", reinterpret_cast<const VIDEOINFOHEADER2*>(p), cb));
      else
        LOG_CHECK(WriteHexDump(u"format data", p, pmt->cbFormat));
    }
  }
  return record.End();
}

// ---- samples ----

STDMETHODIMP CLogFile::WriteSampleHeader(LPCWSTR pszLabel, IMediaSample* pSample) {
  return WriteSample(pszLabel, pSample, false);
}

STDMETHODIMP CLogFile::WriteSampleData(LPCWSTR pszLabel, IMediaSample* pSample) {
  return WriteSample(pszLabel, pSample, true);
}

// Shared body of WriteSampleHeader and WriteSampleData, which differ only in whether the buffer's
// bytes follow.
HRESULT CLogFile::WriteSample(LPCWSTR pszLabel, IMediaSample* pSample, bool withData) {
  Record record(*this, pszLabel);
  LOG_CHECK(record.Begun());
  LOG_CHECK(Printf(u"time = 0x%.8X\n", unsigned(GetTickCount())));
  LOG_CHECK(Printf(u"address = 0x%.8I64X\n", Address(pSample)));
  if (pSample) {
    // These queries answer no with S_FALSE, which is also a success code, so the comparison has to
    // be with S_OK and not SUCCEEDED.
    LOG_CHECK(Printf(u"discontinuity = %s\n", Bool(pSample->IsDiscontinuity() == S_OK)));
    LOG_CHECK(Printf(u"syncpoint = %s\n", Bool(pSample->IsSyncPoint() == S_OK)));
    LOG_CHECK(Printf(u"preroll = %s\n", Bool(pSample->IsPreroll() == S_OK)));
    REFERENCE_TIME start = 0, stop = 0;
    // Only S_OK promises both times. A sample with a start time but no stop time returns another
    // success code and is logged as unavailable.
    if (pSample->GetTime(&start, &stop) == S_OK) {
      LOG_CHECK(Printf(u"start time = %I64d\n", start));
      LOG_CHECK(Printf(u"stop time = %I64d\n", stop));
      LOG_CHECK(Printf(u"duration = %I64d\n", stop - start));
    } else {
      LOG_CHECK(WriteText(u"start time = unavailable\nstop time = unavailable\nduration = unavailable\n"));
    }
    LONGLONG mediaStart = 0, mediaStop = 0;
    if (pSample->GetMediaTime(&mediaStart, &mediaStop) == S_OK) {
      LOG_CHECK(Printf(u"media start time = %I64d\n", mediaStart));
      LOG_CHECK(Printf(u"media stop time = %I64d\n", mediaStop));
    } else {
      LOG_CHECK(WriteText(u"media start time = unavailable\nmedia stop time = unavailable\n"));
    }
    LOG_CHECK(Printf(u"actual data length = %d\n", int(pSample->GetActualDataLength())));
    LOG_CHECK(Printf(u"buffer size = %d\n", int(pSample->GetSize())));
    IMediaSample2* sample2 = nullptr;
    if (SUCCEEDED(pSample->QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(&sample2))) && sample2) {
      AM_SAMPLE2_PROPERTIES props = {};
      // 36 bytes reach from the start of the structure through dwStreamId and stop before the
      // media type pointer. The attached type is fetched separately below, as a copy this method
      // owns.
      HRESULT hr = sample2->GetProperties(36, reinterpret_cast<BYTE*>(&props));
      sample2->Release();
      if (SUCCEEDED(hr)) {
        LOG_CHECK(Printf(u"type specific flags = 0x%.8X\n", unsigned(props.dwTypeSpecificFlags)));
        LOG_CHECK(Printf(u"sample flags = 0x%.8X\n", unsigned(props.dwSampleFlags)));
        LOG_CHECK(Printf(u"stream id = 0x%.8X\n", unsigned(props.dwStreamId)));
      }
    }
    AM_MEDIA_TYPE* pmt = nullptr;
    // S_FALSE with a null pointer means the type has not changed since the previous sample, in
    // which case no type record is written.
    if (pSample->GetMediaType(&pmt) == S_OK && pmt) {
      HRESULT hr = WriteMediaType(u"attached mediatype", pmt);
      // Frees both the structure and its format block, before LOG_CHECK can return.
      DeleteMediaType(pmt);
      LOG_CHECK(hr);
    }
    if (withData) {
      BYTE* data = nullptr;
      if (SUCCEEDED(pSample->GetPointer(&data)) && data) {
        // The dump covers the whole buffer, not just the actual data length written above, so it
        // can show bytes beyond the valid data. A negative size counts as zero before the
        // conversion to unsigned.
        LONG size = pSample->GetSize();
        LOG_CHECK(WriteHexDump(u"sample data", data, DWORD(size > 0 ? size : 0)));
      }
    }
  }
  return record.End();
}

// ---- pins, filters, graphs ----

STDMETHODIMP CLogFile::WritePin(LPCWSTR pszLabel, IPin* pPin) {
  Record record(*this, pszLabel);
  LOG_CHECK(record.Begun());
  LOG_CHECK(Printf(u"address = 0x%.8I64X\n", Address(pPin)));
  if (pPin) {
    PIN_INFO info = {};
    if (SUCCEEDED(pPin->QueryPinInfo(&info))) {
      // QueryPinInfo returns its filter with an added reference. The filter is not used here, but
      // the reference must be dropped or the filter would never be destroyed.
      if (info.pFilter) info.pFilter->Release();
      LOG_CHECK(Printf(u"name = %s\n", info.achName));
      LOG_CHECK(Printf(u"direction = %s\n", info.dir == PINDIR_OUTPUT ? u"output" : u"input"));
    } else {
      LOG_CHECK(WriteText(u"name = unavailable\ndirection = unavailable\n"));
    }
    IPin* connected = nullptr;
    if (SUCCEEDED(pPin->ConnectedTo(&connected)) && connected) {
      HRESULT hr = Printf(u"connected = 0x%.8I64X\n", Address(connected));
      // Only the peer's address is logged, so its reference is dropped at once. Following the peer
      // would also lead back to this pin, since connections are mutual.
      connected->Release();
      LOG_CHECK(hr);
      AM_MEDIA_TYPE mt = {};
      if (SUCCEEDED(pPin->ConnectionMediaType(&mt))) {
        hr = WriteMediaType(u"connection mediatype", &mt);
        // The structure is a local, so only what it owns, such as the format block, is freed;
        // DeleteMediaType would try to free the structure as well.
        FreeMediaType(mt);
        LOG_CHECK(hr);
      }
    } else {
      LOG_CHECK(WriteText(u"connected = no\n"));
    }
  }
  return record.End();
}

STDMETHODIMP CLogFile::WriteFilter(LPCWSTR pszLabel, IBaseFilter* pFilter) {
  Record record(*this, pszLabel);
  LOG_CHECK(record.Begun());
  LOG_CHECK(Printf(u"address = 0x%.8I64X\n", Address(pFilter)));
  if (pFilter) {
    CLSID clsid;
    if (SUCCEEDED(pFilter->GetClassID(&clsid)))
      LOG_CHECK(WriteValue(u"clsid", clsid));
    else
      LOG_CHECK(WriteText(u"clsid = unavailable\n"));
    FILTER_INFO info = {};
    if (SUCCEEDED(pFilter->QueryFilterInfo(&info))) {
      // As with the pin's filter, the graph pointer comes with a reference that has to be
      // released.
      if (info.pGraph) info.pGraph->Release();
      LOG_CHECK(Printf(u"name = %s\n", info.achName));
    } else {
      LOG_CHECK(WriteText(u"name = unavailable\n"));
    }
    IEnumPins* pins = nullptr;
    if (SUCCEEDED(pFilter->EnumPins(&pins)) && pins) {
      IPin* pin = nullptr;
      HRESULT hr = S_OK;
      // Next returns S_OK only when it delivered the one pin asked for. The end of the list and an
      // enumerator that has gone out of date both stop the loop without an error.
      for (int i = 0; SUCCEEDED(hr) && pins->Next(1, &pin, nullptr) == S_OK; ++i) {
        hr = WritePin(win32::Format(u"pin %d", i).c_str(), pin);
        pin->Release();
      }
      pins->Release();
      LOG_CHECK(hr);
    }
  }
  return record.End();
}

// Top of the nested dumps: each filter is written by WriteFilter, which writes its pins through
// WritePin, which writes the connection's media type. Each level indents one step further under
// the same lock.
STDMETHODIMP CLogFile::WriteGraph(LPCWSTR pszLabel, IFilterGraph* pGraph) {
  Record record(*this, pszLabel);
  LOG_CHECK(record.Begun());
  LOG_CHECK(Printf(u"address = 0x%.8I64X\n", Address(pGraph)));
  if (pGraph) {
    IEnumFilters* filters = nullptr;
    if (SUCCEEDED(pGraph->EnumFilters(&filters)) && filters) {
      IBaseFilter* filter = nullptr;
      HRESULT hr = S_OK;
      for (int i = 0; SUCCEEDED(hr) && filters->Next(1, &filter, nullptr) == S_OK; ++i) {
        hr = WriteFilter(win32::Format(u"filter %d", i).c_str(), filter);
        filter->Release();
      }
      // The enumerator is released whether or not a write failed; only then is hr allowed to end
      // the method.
      filters->Release();
      LOG_CHECK(hr);
    }
  }
  return record.End();
}

STDMETHODIMP CLogFile::WriteEvent(LPCWSTR pszLabel, LONG lEventCode, LONG_PTR lParam1, LONG_PTR lParam2) {
  Record record(*this, pszLabel);
  LOG_CHECK(record.Begun());
  LOG_CHECK(Printf(u"time = 0x%.8X\n", unsigned(GetTickCount())));
  // The h in the format marks a narrow string inside the wide format text.
  LOG_CHECK(Printf(u"event = %hs\n", MediaEventName(lEventCode)));
  // The parameters are signed, so a negative one is sign-extended: -1 is written as sixteen F
  // digits.
  LOG_CHECK(Printf(u"param1 = 0x%.8I64X\n", uint64_t(lParam1)));
  LOG_CHECK(Printf(u"param2 = 0x%.8I64X\n", uint64_t(lParam2)));
  return record.End();
}
