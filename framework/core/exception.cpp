/*
 * Implements exceptions that own their message text. The kinds made by the macro take a catalogue
 * text when given a null or empty one, the HRESULT kind joins its context with the text of the
 * code, and ReportException shows the outcome to the user.
 */
#include "core/exception.h"

#include "text/hresult_text.h"
#include "text/message_catalogue.h"

CZRException::CZRException(LPCSTR text) : m_strMessage(text ? text : "") {}

CZRException::CZRException(const CZRException& other) noexcept {
  try {
    m_strMessage = other.m_strMessage;
  } catch (...) {
    // A copy without text beats a copy that throws while an exception is in flight.
  }
}

CZRException& CZRException::operator=(const CZRException& other) noexcept {
  if (this != &other) {
    try {
      m_strMessage = other.m_strMessage;
    } catch (...) {
      // Left empty, so that the target does not keep the text of the error it held before.
      m_strMessage.Empty();
    }
  }
  return *this;
}

CZRException::~CZRException() = default;

LPCSTR CZRException::GetMessage() const { return m_strMessage; }

#define ZR_DEFINE_EXCEPTION_KIND(name, number)                  \
  name::name(LPCSTR text) : CZRException(text) {                \
    if (m_strMessage.IsEmpty()) m_strMessage = GetMessageText(number); \
  }

ZR_DEFINE_EXCEPTION_KIND(CZRAbortException, 137)
ZR_DEFINE_EXCEPTION_KIND(CZRInvalidArgumentException, 139)
ZR_DEFINE_EXCEPTION_KIND(CZRUserAbortException, 141)
ZR_DEFINE_EXCEPTION_KIND(CZRItemNotFoundException, 144)
ZR_DEFINE_EXCEPTION_KIND(CZRNoInterfaceException, 145)
ZR_DEFINE_EXCEPTION_KIND(CZRInternalException, 148)

#undef ZR_DEFINE_EXCEPTION_KIND

CZRHRFailedException::CZRHRFailedException(HRESULT hr, LPCSTR context, BOOL appendDetails)
    : CZRException(context), m_hr(hr) {
  // The base constructor has already stored the context, which stays as the message when no
  // details are wanted.
  if (appendDetails) m_strMessage = FormatErrorDetails(context, GetHResultText(hr, TRUE));
}

HRESULT CZRHRFailedException::GetHResult() const { return m_hr; }

CString FormatErrorDetails(LPCSTR context, LPCSTR details) {
  bool hasContext = context && *context;
  bool hasDetails = details && *details;
  CString result;
  // "Open failed" and "Access denied" give "Open failed. Details: Access denied"; with a null
  // context the details stand alone, without the joining words.
  if (hasContext && hasDetails) result.Format("%s. Details: %s", context, details);
  else if (hasDetails) result = details;
  else if (hasContext) result = context;
  return result;
}

void ReportException(const CZRException* e) {
  CString text;
  if (e && e->GetMessage()) text = e->GetMessage();
  // Reached with an empty text for a null exception, a null message and an empty one alike.
  if (text.IsEmpty()) text = "Unknown error occurred";
  MessageBox(nullptr, text, nullptr, MB_ICONERROR | MB_OK);
}
