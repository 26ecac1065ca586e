// The framework's exceptions: thrown by value, caught by reference (normally to CZRException),
// each carrying the text to show. A kind thrown without a text takes its text from the message
// catalogue.
#pragma once

#include <afx.h>

class CZRException {
 public:
  // The message is a copy of the text; null gives an empty message.
  explicit CZRException(LPCSTR text = nullptr);
  // Never throws: a failure while copying the text leaves the copy's message empty.
  CZRException(const CZRException& other) noexcept;
  CZRException& operator=(const CZRException& other) noexcept;
  virtual ~CZRException();

  // The text, valid while the exception lives.
  virtual LPCSTR GetMessage() const;

 protected:
  CString m_strMessage;
};

// Kinds that replace an empty message by their catalogue text.
#define ZR_DECLARE_EXCEPTION_KIND(name)            \
  class name : public CZRException {               \
   public:                                         \
    explicit name(LPCSTR text = nullptr);          \
  };

ZR_DECLARE_EXCEPTION_KIND(CZRAbortException)            // 137 "Operation Aborted"
ZR_DECLARE_EXCEPTION_KIND(CZRInvalidArgumentException)  // 139 "Invalid argument specified"
ZR_DECLARE_EXCEPTION_KIND(CZRUserAbortException)        // 141 "Operation Aborted"
ZR_DECLARE_EXCEPTION_KIND(CZRItemNotFoundException)     // 144 "An item was not found"
ZR_DECLARE_EXCEPTION_KIND(CZRNoInterfaceException)      // 145 "Requested interface not supported"
ZR_DECLARE_EXCEPTION_KIND(CZRInternalException)         // 148 "An internal error occurred"

#undef ZR_DECLARE_EXCEPTION_KIND

// A failed HRESULT. With appendDetails the message is the context joined with the HRESULT's
// text ("%s. Details: %s"); without it, the context alone.
class CZRHRFailedException : public CZRException {
 public:
  explicit CZRHRFailedException(HRESULT hr, LPCSTR context = nullptr, BOOL appendDetails = TRUE);

  virtual HRESULT GetHResult() const;

 protected:
  HRESULT m_hr;
};

// "context. Details: details" when both are non-empty, else whichever is, else empty.
CString FormatErrorDetails(LPCSTR context, LPCSTR details);

// Shows the exception's text ("Unknown error occurred" when there is none, or no exception) in
// an error box with one OK button; returns when the box is closed.
void ReportException(const CZRException* e);
