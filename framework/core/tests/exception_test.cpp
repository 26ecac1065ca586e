/*
 * Tests the exception classes, the joining of error texts and the message box that reports an
 * exception. Each specific kind has a default text for a null or empty argument, while the base
 * class keeps whatever it is given. The HRESULT kind builds its message from a context and the
 * text of the code, joined in the form that FormatErrorDetails is tested for. ReportException is
 * checked without a real box, through a handler that records each call.
 */
#include "core/exception.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "text/hresult_text.h"

namespace {

// Captures what ReportException shows.
class BoxCapture {
 public:
  // The handler captures this, so the object must stay where it is until the destructor puts the
  // previous handler back.
  BoxCapture() {
    m_previous = win32::SetMessageBoxHandler([this](HWND owner, const char* text, const char* caption, UINT type) {
      boxes.push_back({owner, text, caption, type});
      // Answers as if OK had been pressed, so nothing waits for a user.
      return IDOK;
    });
  }
  ~BoxCapture() { win32::SetMessageBoxHandler(m_previous); }

  // Keeps the texts as strings, because the pointers passed to the handler need not stay valid
  // after the call.
  struct Box {
    HWND owner;
    std::string text, caption;
    UINT type;
  };
  std::vector<Box> boxes;

 private:
  win32::MessageBoxHandler m_previous;
};

TEST(Exceptions, KindsFallBackToTheirCatalogueText) {
  // Functions are stored, not exception objects, because a throw uses the static type of its
  // expression; a list of base objects would lose the kinds.
  struct Case {
    std::function<void(LPCSTR)> thrower;
    const char* fallback;
  } cases[] = {
      {[](LPCSTR t) { throw CZRAbortException(t); }, "Operation Aborted"},
      {[](LPCSTR t) { throw CZRInvalidArgumentException(t); }, "Invalid argument specified"},
      {[](LPCSTR t) { throw CZRUserAbortException(t); }, "Operation Aborted"},
      {[](LPCSTR t) { throw CZRItemNotFoundException(t); }, "An item was not found"},
      {[](LPCSTR t) { throw CZRNoInterfaceException(t); }, "Requested interface not supported"},
      {[](LPCSTR t) { throw CZRInternalException(t); }, "An internal error occurred"},
  };
  for (const Case& c : cases) {
    for (LPCSTR empty : {static_cast<LPCSTR>(nullptr), ""}) {
      try {
        c.thrower(empty);
        FAIL();
      } catch (const CZRException& e) {
        EXPECT_STREQ(e.GetMessage(), c.fallback);
      }
    }
    // Only null and "" count as missing; a single space is a text and is kept.
    for (LPCSTR given : {" ", "Disk gone"}) {
      try {
        c.thrower(given);
        FAIL();
      } catch (const CZRException& e) {
        EXPECT_STREQ(e.GetMessage(), given);
      }
    }
  }
}

TEST(Exceptions, BaseKeepsItsTextAndDoesNotFallBack) {
  EXPECT_STREQ(CZRException("Item Index Out Of Scope").GetMessage(), "Item Index Out Of Scope");
  // Null becomes an empty string, so GetMessage can be used without a null check.
  EXPECT_STREQ(CZRException(nullptr).GetMessage(), "");
  EXPECT_STREQ(CZRException().GetMessage(), "");
}

TEST(Exceptions, AbortKindsAreDistinguishableByType) {
  int user = 0, plain = 0;
  for (int i = 0; i < 2; ++i) {
    try {
      // The user kind is caught first, so it would be counted rightly even if it derived from the
      // plain kind. The second pass shows that a plain abort is not taken for a user one.
      if (i == 0) throw CZRUserAbortException();
      throw CZRAbortException();
    } catch (const CZRUserAbortException& e) {
      ++user;
      EXPECT_STREQ(e.GetMessage(), "Operation Aborted");
    } catch (const CZRAbortException& e) {
      ++plain;
      EXPECT_STREQ(e.GetMessage(), "Operation Aborted");
    }
  }
  EXPECT_EQ(user, 1);
  EXPECT_EQ(plain, 1);
}

TEST(Exceptions, CopiesKeepTheText) {
  CZRItemNotFoundException original("Profile not found");
  // Copying into the base type cuts off the derived part, so the text has to live in the base.
  CZRException copy(original);
  EXPECT_STREQ(copy.GetMessage(), "Profile not found");
  CZRException assigned;
  assigned = original;
  EXPECT_STREQ(assigned.GetMessage(), "Profile not found");
  // Thrown by value, caught by reference.
  try {
    throw original;
  } catch (const CZRException& e) {
    EXPECT_STREQ(e.GetMessage(), "Profile not found");
  }
}

TEST(HRFailedException, AppendsTheHResultText) {
  // With append set, the text of the code follows the context after ". Details: ", or stands alone
  // if the context is null or empty. With append clear, the message is the context alone, which is
  // empty for null. A code without a text of its own gets the general one, as 0x12345678 does.
  struct Case {
    HRESULT hr;
    LPCSTR context;
    BOOL append;
    std::string message;
  } cases[] = {
      {E_FAIL, nullptr, TRUE, std::string(GetHResultText(E_FAIL, TRUE))},
      {E_FAIL, "", TRUE, std::string(GetHResultText(E_FAIL, TRUE))},
      {static_cast<HRESULT>(0x80040216), "Failed to set target format", TRUE,
       "Failed to set target format. Details: An object or name was not found."},
      {static_cast<HRESULT>(0x12345678), "Converter", TRUE, "Converter. Details: Unknown error occurred."},
      {E_FAIL, "Only the context", FALSE, "Only the context"},
      {E_FAIL, nullptr, FALSE, ""},
  };
  for (const Case& c : cases) {
    CZRHRFailedException e(c.hr, c.context, c.append);
    EXPECT_EQ(std::string(e.GetMessage()), c.message);
    EXPECT_EQ(e.GetHResult(), c.hr);
  }
  // With the other arguments left out, the message must still say something.
  EXPECT_FALSE(std::string(CZRHRFailedException(E_FAIL).GetMessage()).empty());
}

TEST(HRFailedException, CaughtAsTheBaseKeepsTheHResult) {
  try {
    throw CZRHRFailedException(E_OUTOFMEMORY, "Loading", TRUE);
  } catch (const CZRException& e) {
    // The catch is by reference, so the full object is still there and the cast can reach the
    // code; a catch by value would have cut it off.
    auto* hr = dynamic_cast<const CZRHRFailedException*>(&e);
    ASSERT_NE(hr, nullptr);
    EXPECT_EQ(hr->GetHResult(), E_OUTOFMEMORY);
    // A match at position 0 means "starts with"; the text of the code after it is left open.
    EXPECT_EQ(std::string(e.GetMessage()).rfind("Loading. Details: ", 0), 0u);
  }
}

TEST(FormatErrorDetails, JoinsWhatIsThere) {
  struct Case {
    LPCSTR context, details, result;
  } cases[] = {
      {"Context", "Details", "Context. Details: Details"},
      {"", "Details", "Details"},
      {nullptr, "Details", "Details"},
      {"Context", "", "Context"},
      {"Context", nullptr, "Context"},
      {"", "", ""},
      {nullptr, nullptr, ""},
      {"100%", "50%s", "100%. Details: 50%s"},
  };
  // The row with "100%" and "50%s" shows that percent signs come through unchanged, so neither
  // text may be used as a format string.
  for (const Case& c : cases) EXPECT_EQ(FormatErrorDetails(c.context, c.details), c.result);
}

TEST(ReportException, ShowsTheTextInAnErrorBox) {
  BoxCapture capture;
  CZRInternalException internal;
  ReportException(&internal);
  // This exception has an empty message; the box shows the general text for it, the same as for a
  // null pointer.
  CZRHRFailedException silent(E_FAIL, nullptr, FALSE);
  ReportException(&silent);
  ReportException(nullptr);
  ASSERT_EQ(capture.boxes.size(), 3u);
  EXPECT_EQ(capture.boxes[0].text, "An internal error occurred");
  EXPECT_EQ(capture.boxes[0].type, static_cast<UINT>(MB_ICONERROR | MB_OK));
  EXPECT_EQ(capture.boxes[1].text, "Unknown error occurred");
  EXPECT_EQ(capture.boxes[2].text, "Unknown error occurred");
  EXPECT_EQ(capture.boxes[2].type, static_cast<UINT>(MB_ICONERROR | MB_OK));
}

}  // namespace
