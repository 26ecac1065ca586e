// The "File Information" sheet: a file's name, place, size and times, and the properties of its
// video and audio streams as the library's media-information object reports them.
#pragma once

#include <afxwin.h>
#include <afxdlgs.h>

#include <exception>

// A page of texts shown in its controls, every text "None" until the sheet fills it.
class CQVFileInfoPropertyPage : public CPropertyPage {
 public:
  static const int kMaxValues = 8;
  // The value texts, in the order of the page's controls.
  CString m_strValue[kMaxValues];
  int GetValueCount() const { return m_nValues; }

 protected:
  CQVFileInfoPropertyPage(UINT idd, const UINT* controls, int count);
  void DoDataExchange(CDataExchange* pDX) override;

 private:
  const UINT* m_pControls;
  int m_nValues;
};

class CQVFileInfoGeneralPropertyPage : public CQVFileInfoPropertyPage {
 public:
  enum { IDD = 802 };
  // File name, location, size, modified, accessed, created.
  CQVFileInfoGeneralPropertyPage();
};

class CQVFileInfoVideoPropertyPage : public CQVFileInfoPropertyPage {
 public:
  enum { IDD = 800 };
  // Compression, width, height, play length, frame count, frame rate, data rate, sample size.
  CQVFileInfoVideoPropertyPage();
};

class CQVFileInfoAudioPropertyPage : public CQVFileInfoPropertyPage {
 public:
  enum { IDD = 801 };
  // Format, average data rate, sample rate, sample size, channels.
  CQVFileInfoAudioPropertyPage();
};

class CQVFileInfoPropertySheet : public CPropertySheet {
 public:
  CQVFileInfoPropertySheet(LPCSTR fileName, CWnd* pParentWnd);
  // Reading the file fails with CZRHRFailedException; the sheet is then not shown.
  INT_PTR DoModal() override;
  BOOL OnInitDialog() override;

  CString m_strFileName;
  CQVFileInfoGeneralPropertyPage m_general;
  CQVFileInfoVideoPropertyPage m_video;
  CQVFileInfoAudioPropertyPage m_audio;

 protected:
  afx_msg void OnContextMenu(CWnd* pWnd, CPoint point);
  DECLARE_MESSAGE_MAP()

 private:
  // Fills the pages; tells which stream kinds the file has.
  void ReadFile(bool& hasVideo, bool& hasAudio);

  std::exception_ptr m_failure;
};
