/*
 * Rethrows the exception being handled to sort it by type, then passes MFC and standard ones on as
 * a CZRException holding their text, unknown ones as null.
 */
#include "ui/guarded_wnd.h"

#include <afx.h>

#include <exception>

#include "core/exception.h"

void ReportCaughtException() {
  try {
    throw;
  } catch (const CZRException& e) {
    ReportException(&e);
  } catch (CException* e) {
    char text[512] = "";
    e->GetErrorMessage(text, sizeof text);
    e->Delete();
    CZRException wrapped(text);
    ReportException(&wrapped);
  } catch (const std::exception& e) {
    CZRException wrapped(e.what());
    ReportException(&wrapped);
  } catch (...) {
    ReportException(nullptr);
  }
}
