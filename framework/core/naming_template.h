// Target-name templates: literal text with tags such as "<NUM>" or "<SRC>", expanded from the
// naming settings; counters advance after every expansion.
#pragma once

#include <afx.h>

#include "core/property.h"
#include "text/string_depository.h"

// Tag numbers are bit numbers of the enabled-tag mask.
enum {
  ZR_TAG_NUM = 0,
  ZR_TAG_ALPHA = 1,
  ZR_TAG_ALPHANUM = 2,
  ZR_TAG_DATE = 3,
  ZR_TAG_TIME = 4,
  ZR_TAG_SRC = 5,
  ZR_TAG_TIMER = 6,
  ZR_TAG_COMPUTER = 7,
  ZR_TAG_USER = 8,
  ZR_TAG_KEY = 9,
  ZR_TAG_COUNT = 10
};

// "<NUM>" ... "<KEY>" by tag number.
const CZRStringDepository& GetNamingTagTable();
// strftime formats ('#' drops zero padding): 0 long date, 1 short date, 2 long 24-hour time,
// 3 short 24-hour time, 4 long 12-hour time, 5 short 12-hour time.
const CZRStringDepository& GetNamingFormatTable();

// The names of the keys held down: Ctrl, Shift and Alt each followed by '+', then every other
// held key followed by ','; the last '+' or ',' dropped ("Ctrl+Shift+A,F5").
CString GetHeldKeysText();

// The naming settings, in their fields' order. Characters are character codes.
struct CZRNamingSettings {
  INT32 numPadding = 0;
  INT32 numKeepLonger = 0;
  INT32 numReserved = 0;
  CString numPaddingTemplate;
  INT32 numStep = 1;
  INT32 numStart = 0;
  INT32 alphaPadding = 0;
  INT32 alphaReserved = 0;
  CString alphaPaddingTemplate;
  INT32 alphaStep = 1;
  INT32 alphaStart = 0;
  INT32 alphaUpperCase = 0;
  INT32 alphaFirstLetter = 'a';
  INT32 alphaLastLetter = 'z';
  INT32 alphaNumPadding = 0;
  INT32 alphaNumReserved = 0;
  CString alphaNumPaddingTemplate;
  INT32 alphaNumStep = 1;
  INT32 alphaNumStart = 0;
  INT32 alphaNumUpperCase = 0;
  INT32 alphaNumFirstLetter = 'a';
  INT32 alphaNumLastLetter = 'z';
  INT32 alphaNumFirstDigit = '0';
  INT32 alphaNumLastDigit = '9';
  INT32 dateFormat = 0;  // 0 long, 1 short
  INT32 timeFormat = 0;  // 0 long 24 h, 1 short 24 h, 2 long 12 h, 3 short 12 h
  INT32 caseOption = 0;  // 0 as is, 1 upper, 2 lower, 3 toggle
};

class CZRNumberingGenerator {
 public:
  enum Mode { decimal = 0, letters = 1, digitsAndLetters = 2 };
  explicit CZRNumberingGenerator(int mode = decimal);
  virtual ~CZRNumberingGenerator();

  // At most a name component's length (255 bytes): a one-letter alphabet writes its letter
  // counter + 1 times only as far as that, and padding stops there.
  virtual CString Generate();
  void SetCounter(INT32 value) { m_nCounter = value; }
  INT32 GetCounter() const { return m_nCounter; }
  bool Advance();
  CString GetPadding() const { return m_strPadding; }

  INT32 m_nCounter = 0;
  INT32 m_nStep = 1;
  INT32 m_chFirstDigit = '0';
  INT32 m_chFirstLetter = 'a';
  INT32 m_chLastDigit = '9';
  INT32 m_chLastLetter = 'z';
  INT32 m_bUpperCase = 0;
  INT32 m_nMode = decimal;
  CString m_strPadding;
  INT32 m_bKeepLonger = 0;
};

class CZRDateGenerator {
 public:
  CZRDateGenerator();
  virtual ~CZRDateGenerator();
  // The current local time in the format.
  virtual CString Generate();
  int m_nFormat = 4;
};

class CZRTagParser {
 public:
  CZRTagParser();
  virtual ~CZRTagParser();
  // A second registration of the same text (ignoring case) replaces its number.
  bool AddTag(LPCSTR tag, int number);
  void SetText(LPCSTR text);
  int FindTag(LPCSTR text) const;
  // 0 at the end, 1 literal text, 2 a tag (number set; -1 for literal text).
  int NextToken(CString& text, int& number);

 private:
  CString m_strText;
  int m_nPos = 0;
  CMap<CZRStringMapKey, const CZRStringMapKey&, int, int> m_tags;
};

class CZRNamingTemplateProcessor {
 public:
  CZRNamingTemplateProcessor();
  virtual ~CZRNamingTemplateProcessor();

  // Bit n enables tag n (default 63: tags 0 to 5).
  void SetTagMask(DWORD mask) { m_dwTagMask = mask; }
  DWORD GetTagMask() const { return m_dwTagMask; }
  // Unsupported date, time or case options throw CZRException (catalogue text 123).
  bool ApplySettings(const CZRNamingSettings& settings);
  // The template with every enabled tag replaced; then all counters advance. Separators in
  // the source name become '_', so that it cannot lead out of the target folder. The name
  // keeps within what a file system takes: what goes beyond 255 bytes in one component or
  // 4095 in all is left out (never a part of a character).
  CString Expand(LPCSTR templateText, LPCSTR sourceName);

  CZRNumberingGenerator& Num() { return m_num; }
  CZRNumberingGenerator& Alpha() { return m_alpha; }
  CZRNumberingGenerator& AlphaNum() { return m_alphaNum; }
  CZRDateGenerator& Date() { return m_date; }
  CZRDateGenerator& Time() { return m_time; }

  // The process-wide name caches (read on the first ApplySettings).
  static CString GetCachedComputerName();
  static CString GetCachedUserName();

 protected:
  CString ApplyCase(LPCSTR text) const;

  CZRNumberingGenerator m_num{CZRNumberingGenerator::decimal};
  CZRNumberingGenerator m_alpha{CZRNumberingGenerator::letters};
  CZRNumberingGenerator m_alphaNum{CZRNumberingGenerator::digitsAndLetters};
  CZRDateGenerator m_date;
  CZRDateGenerator m_time;
  int m_nCaseOption = 0;
  DWORD m_dwTagMask = 63;
  LONGLONG m_nTimerStart = 0;
};
