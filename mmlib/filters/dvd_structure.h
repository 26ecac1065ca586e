// The structure of a DVD-Video folder as the library's own DVD source reads it: the navigation
// tables of "video_ts.ifo" and the title sets' "vts_NN_0.ifo", the model built from them (titles
// of chapters, chapters of cells, cells of interleaved units) and the reader that joins a title
// set's video object files into one stream of 2048-byte sectors.
#pragma once

#include <atlbase.h>
#include <atlcom.h>
#include <streams.h>

#include <memory>
#include <string>
#include <vector>

#include "objects/dvd_objects.h"

constexpr DWORD kDvdSectorSize = 2048;
// The most titles a disc and chapters a title can have.
constexpr DWORD kDvdMaxTitles = 99, kDvdMaxChapters = 999;

// ---- navigation files ----

// The path of `name` in `folder` as found on disk (matched without regard to case), or the two
// joined when no such file exists.
std::string DvdFilePath(const std::string& folder, const std::string& name);
// The calling thread's last system error as an HRESULT (E_FAIL when there is none).
HRESULT DvdLastError();
// Reads up to n bytes at a byte offset of the file; the count read in *got. A file inside a disc
// image is read within its extent only.
HRESULT DvdReadAt(HANDLE file, ULONGLONG offset, BYTE* buffer, DWORD n, DWORD* got);
// The size of the file (of its extent for a file inside an image); -1 on failure.
LONGLONG DvdFileSize(HANDLE file);
// Opens folder + name for reading; the name is matched without regard to case (discs name their
// files in upper case). The folder may be a disc image (".iso"): the file is then the one of that
// name in the image's VIDEO_TS folder. A null folder gives E_FAIL, an open failure the system
// error. Close the file with DvdCloseFile.
HRESULT OpenIfoFile(LPCWSTR folder, LPCWSTR name, HANDLE* file);
// Opens the file of the image at `offset` of `size` bytes; reads stay within it.
HRESULT DvdOpenImageExtent(LPCWSTR image, ULONGLONG offset, ULONGLONG size, HANDLE* file);
// Closes a file opened by OpenIfoFile or DvdOpenImageExtent.
void DvdCloseFile(HANDLE file);
// Reads count sectors from `sector` on; fewer bytes than asked gives E_FAIL.
HRESULT ReadIfoSectors(HANDLE file, DWORD sector, BYTE* buffer, DWORD count);
// A copy of the table that starts at `sector` (its end address + 1 bytes). Short reads give
// E_FAIL; a table that reaches past the end of the file is refused before anything is allocated.
HRESULT ReadIfoTable(HANDLE file, DWORD sector, std::vector<BYTE>* table);

// Bounds-checked big-endian reads from a table copy: false (and 0) outside it.
bool DvdRead8(const std::vector<BYTE>& t, size_t offset, DWORD* value);
bool DvdRead16(const std::vector<BYTE>& t, size_t offset, DWORD* value);
bool DvdRead32(const std::vector<BYTE>& t, size_t offset, DWORD* value);

// A cell's duration in 100-ns units from its 4-byte BCD playback time.
LONGLONG DvdPlaybackTime(const BYTE time[4]);
// The playback time is one: BCD digits, minutes and seconds below 60, a frame rate of 25 or 30
// with its frames below it.
bool DvdValidPlaybackTime(const BYTE time[4]);

// ---- video object files ----

// The video object files of a title set read as one stream. Every operation holds the reader's
// own lock.
class CVOBFile {
 public:
  CVOBFile() = default;
  ~CVOBFile() { Close(); }
  CVOBFile(const CVOBFile&) = delete;
  CVOBFile& operator=(const CVOBFile&) = delete;

  // Opens "vts_NN_1.vob", "vts_NN_2.vob", ... of title set n (1 to 99) in the folder or in the
  // VIDEO_TS folder of a disc image.
  HRESULT OpenTitleSet(LPCWSTR folder, int n);
  // Opens prefix1.vob, prefix2.vob, ... where the prefix is the path without its extension and
  // the digits before it; the first missing file ends the set.
  HRESULT Open(LPCWSTR path);
  void Close();
  // origin 0 from the start, 1 from the current position, 2 from the end.
  HRESULT Seek(LONGLONG offset, DWORD origin, LONGLONG* position = nullptr);
  HRESULT Read(BYTE* buffer, DWORD bytes, DWORD* read);
  // Reads one sector (a short read gives E_UNEXPECTED).
  HRESULT ReadSector(DWORD sector, BYTE* buffer);
  LONGLONG GetSize();
  DWORD GetSectorCount();
  int GetFileCount();

 private:
  struct File {
    HANDLE handle = INVALID_HANDLE_VALUE;
    LONGLONG start = 0, end = 0;
    std::u16string name;
  };
  HRESULT OpenImageTitleSet(LPCWSTR image, int n);
  void CloseLocked();
  CCritSec m_lock;
  std::vector<File> m_files;  // at most 99
  LONGLONG m_position = 0;
};

// ---- the model ----

// An interleaved unit of a cell: its sectors in the title set's video object stream.
struct CzrmmDVDIlvu {
  DWORD index = 0;
  DWORD first = 0, last = 0;
};

// A cell of a chapter. An interleaved cell's units are read from its navigation packs when it is
// first played or searched (BuildIlvus).
class CzrmmDVDCell {
 public:
  DWORD m_index = 0;  // within the chapter, from 0
  DWORD m_first = 0, m_last = 0;
  LONGLONG m_duration = 0;  // 100 ns
  bool m_interleaved = false;
  std::vector<CzrmmDVDIlvu> m_ilvus;

  HRESULT BuildIlvus(CVOBFile* vob);
  // Cell-relative sector index (reading order through the units) to a sector of the stream.
  DWORD ToAbsoluteSector(DWORD relative) const;
  DWORD ToRelativeSector(DWORD absolute) const;
  DWORD LastRelativeSector() const { return ToRelativeSector(m_last); }
};

// What the model shares with the source filter that owns it: the filter's state lock and the
// filter itself, for the selection putters. The filter clears `filter` when it goes; the lock
// lives as long as any object of the model does.
class CzrmmDVDModelOwner {
 public:
  // Flushes, rewinds to the start of the new selection and restarts streaming.
  virtual void ResetPlayback() = 0;

 protected:
  ~CzrmmDVDModelOwner() = default;
};
struct CzrmmDVDModelLink {
  CCritSec lock;
  CzrmmDVDModelOwner* filter = nullptr;
};
using DvdModelLinkPtr = std::shared_ptr<CzrmmDVDModelLink>;

class CzrmmDVDTitle;

// The tables of a title set that its chapters are built from.
struct DvdTitleSetTables {
  std::vector<BYTE> vts;   // first sector of "vts_NN_0.ifo"
  std::vector<BYTE> ptt;   // part-of-title search pointer table
  std::vector<BYTE> pgci;  // program chain information table; empty when the set has none
  std::vector<BYTE> tmap;  // time map table; empty when none
  DWORD sectors = 0;       // sectors of the video object files, 0 when unknown
};

// The model objects answer their automation interfaces under the filter's state lock. Once the
// filter has let them go (a new folder or playlist), a client's reference keeps an object alive
// but its members give CO_E_OBJNOTCONNECTED.
class ATL_NO_VTABLE CzrmmDVDChapter : public CComObjectRootEx<CComMultiThreadModel>,
                                      public IDispatchImpl<IzrmmDVDChapter> {
 public:
  BEGIN_COM_MAP(CzrmmDVDChapter)
  COM_INTERFACE_ENTRY(IzrmmDVDChapter)
  COM_INTERFACE_ENTRY2(IDispatch, IzrmmDVDChapter)
  END_COM_MAP()

  STDMETHODIMP get_Duration(double* pSeconds) override;
  STDMETHODIMP get_Selected(VARIANT_BOOL* pSelected) override;
  STDMETHODIMP put_Selected(VARIANT_BOOL selected) override;

  // Builds the chapter from program `program` of program chain `pgc` of the title set.
  HRESULT Init(const DvdTitleSetTables& set, DWORD pgc, DWORD program);

  DWORD m_number = 0;  // from 1
  CzrmmDVDTitle* m_title = nullptr;  // uncounted; cleared when the title lets it go
  DvdModelLinkPtr m_link;
  BYTE m_colors[64] = {};
  BYTE m_audioControl[16] = {};
  BYTE m_subpictureControl[128] = {};
  LONGLONG m_duration = 0;  // 100 ns
  bool m_selected = false;
  std::vector<CzrmmDVDCell> m_cells;
};

class ATL_NO_VTABLE CzrmmDVDAudioStream : public CComObjectRootEx<CComMultiThreadModel>,
                                          public IDispatchImpl<IzrmmDVDAudioStream> {
 public:
  BEGIN_COM_MAP(CzrmmDVDAudioStream)
  COM_INTERFACE_ENTRY(IzrmmDVDAudioStream)
  COM_INTERFACE_ENTRY2(IDispatch, IzrmmDVDAudioStream)
  END_COM_MAP()

  STDMETHODIMP get_Selected(VARIANT_BOOL* pSelected) override;
  STDMETHODIMP put_Selected(VARIANT_BOOL selected) override;
  STDMETHODIMP get_AppMode(zrmmDVD_AUDIO_APPMODE* pMode) override;
  STDMETHODIMP get_AppModeData(LONG* pData) override;
  STDMETHODIMP get_AudioFormat(zrmmDVD_AUDIO_FORMAT* pFormat) override;
  STDMETHODIMP get_Language(LONG* pLanguage) override;
  STDMETHODIMP get_LanguageExtension(LONG* pExtension) override;
  STDMETHODIMP get_Frequency(LONG* pFrequency) override;
  STDMETHODIMP get_Quantization(LONG* pQuantization) override;
  STDMETHODIMP get_Channels(LONG* pChannels) override;

  CzrmmDVDTitle* m_title = nullptr;
  DvdModelLinkPtr m_link;
  DWORD m_stream = 0;    // in the title set, 0 to 7
  DWORD m_position = 0;  // in the title's list
  BYTE m_attributes[8] = {};
  bool m_selected = false;
};

class ATL_NO_VTABLE CzrmmDVDSubpictureStream : public CComObjectRootEx<CComMultiThreadModel>,
                                               public IDispatchImpl<IzrmmDVDSubpictureStream> {
 public:
  BEGIN_COM_MAP(CzrmmDVDSubpictureStream)
  COM_INTERFACE_ENTRY(IzrmmDVDSubpictureStream)
  COM_INTERFACE_ENTRY2(IDispatch, IzrmmDVDSubpictureStream)
  END_COM_MAP()

  STDMETHODIMP get_Selected(VARIANT_BOOL* pSelected) override;
  STDMETHODIMP put_Selected(VARIANT_BOOL selected) override;
  STDMETHODIMP get_Type(zrmmDVD_SUBPICTURE_TYPE* pType) override;
  STDMETHODIMP get_CodingMode(zrmmDVD_SUBPICTURE_CODING* pMode) override;
  STDMETHODIMP get_Language(LONG* pLanguage) override;
  STDMETHODIMP get_LanguageExtension(LONG* pExtension) override;

  CzrmmDVDTitle* m_title = nullptr;
  DvdModelLinkPtr m_link;
  DWORD m_stream = 0;    // in the title set, 0 to 31
  DWORD m_position = 0;  // in the title's list
  BYTE m_attributes[6] = {};
  bool m_selected = false;
};

class ATL_NO_VTABLE CzrmmDVDTitle : public CComObjectRootEx<CComMultiThreadModel>, public IDispatchImpl<IzrmmDVDTitle> {
 public:
  BEGIN_COM_MAP(CzrmmDVDTitle)
  COM_INTERFACE_ENTRY(IzrmmDVDTitle)
  COM_INTERFACE_ENTRY2(IDispatch, IzrmmDVDTitle)
  END_COM_MAP()

  STDMETHODIMP get_TotalDuration(double* pSeconds) override;
  STDMETHODIMP get_ChapterCount(LONG* pCount) override;
  STDMETHODIMP GetChapter(LONG index, IzrmmDVDChapter** ppChapter) override;
  STDMETHODIMP get_Selected(zrmmDVDTitleSelectedState* pState) override;
  STDMETHODIMP put_Selected(zrmmDVDTitleSelectedState state) override;
  STDMETHODIMP get_SelectedDuration(double* pSeconds) override;
  STDMETHODIMP get_AudioStreamCount(LONG* pCount) override;
  STDMETHODIMP GetAudioStream(LONG index, IzrmmDVDAudioStream** ppStream) override;
  STDMETHODIMP get_SubpictureStreamCount(LONG* pCount) override;
  STDMETHODIMP GetSubpictureStream(LONG index, IzrmmDVDSubpictureStream** ppStream) override;
  STDMETHODIMP get_SelectedAudioStream(LONG* pPosition) override;
  STDMETHODIMP put_SelectedAudioStream(LONG position) override;
  STDMETHODIMP get_SelectedSubpictureStream(LONG* pPosition) override;
  STDMETHODIMP put_SelectedSubpictureStream(LONG position) override;
  STDMETHODIMP get_PanscanPermitted(VARIANT_BOOL* pPermitted) override;
  STDMETHODIMP get_LetterboxPermitted(VARIANT_BOOL* pPermitted) override;
  STDMETHODIMP get_AspectX(LONG* pX) override;
  STDMETHODIMP get_AspectY(LONG* pY) override;
  STDMETHODIMP get_FrameRate(LONG* pRate) override;
  STDMETHODIMP get_FrameHeight(LONG* pHeight) override;
  STDMETHODIMP get_Compression(LONG* pCompression) override;
  STDMETHODIMP get_Line21Field1InGOP(VARIANT_BOOL* pPresent) override;
  STDMETHODIMP get_Line21Field2InGOP(VARIANT_BOOL* pPresent) override;
  STDMETHODIMP get_SourceResolutionX(LONG* pX) override;
  STDMETHODIMP get_SourceResolutionY(LONG* pY) override;
  STDMETHODIMP get_IsSourceLetterboxed(VARIANT_BOOL* pLetterboxed) override;
  STDMETHODIMP get_IsFilmMode(VARIANT_BOOL* pFilm) override;

  // Durations of every chapter and of the selected ones (100 ns); the caller holds the lock.
  LONGLONG TotalDurationLocked() const;
  LONGLONG SelectedDurationLocked() const;

  // Builds the title from title `titleInSet` of title set `titleSet` with `chapters` chapters,
  // reading the set's tables from the folder or taking them as read.
  HRESULT Init(LPCWSTR folder, DWORD titleSet, DWORD titleInSet, DWORD chapters);
  HRESULT Init(const DvdTitleSetTables& set, DWORD titleSet, DWORD titleInSet, DWORD chapters);
  // Lets the model go: children and the title forget each other and the filter. Under the lock.
  void Detach();
  void FinalRelease();
  bool IsDetached() const { return m_detached; }

  DWORD m_number = 0;  // from 1
  DWORD m_titleSet = 0;
  std::vector<CComPtr<CzrmmDVDChapter>> m_chapters;
  std::vector<CComPtr<CzrmmDVDAudioStream>> m_audio;
  std::vector<CComPtr<CzrmmDVDSubpictureStream>> m_subpictures;
  BYTE m_video[2] = {};
  DvdModelLinkPtr m_link;  // the filter and its state lock

 private:
  bool m_detached = false;
};

using DvdTitleList = std::vector<CComPtr<CzrmmDVDTitle>>;

// Reads the tables of title set n (1 to 99) of the folder and the sector count of its video
// object files (0 when they cannot be opened).
HRESULT DvdReadTitleSet(LPCWSTR folder, DWORD titleSet, DvdTitleSetTables* set);

// New model objects (the library's cached COM objects), one reference for the caller; null when
// memory runs out. Made here only, so that every one answers from the library's type library.
CComPtr<CzrmmDVDTitle> DvdNewTitle();
CComPtr<CzrmmDVDChapter> DvdNewChapter();
CComPtr<CzrmmDVDAudioStream> DvdNewAudioStream();
CComPtr<CzrmmDVDSubpictureStream> DvdNewSubpictureStream();

// Builds every title of the folder (the source filter's LoadVideoManager). On failure the list
// stays empty: a wrong signature or a short table read gives E_FAIL, a table entry that points
// outside its table VFW_E_INVALID_FILE_FORMAT, others their code.
HRESULT DvdLoadVideoManager(LPCWSTR folder, const DvdModelLinkPtr& link, DvdTitleList* titles);
// Detaches and releases the titles (under the link's lock).
void DvdReleaseTitles(DvdTitleList* titles);
