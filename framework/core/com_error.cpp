/*
 * Turns any HRESULT, success codes included, into a thrown _com_error.
 */
#include "core/com_error.h"

void _com_issue_error(HRESULT hr) { throw _com_error(hr); }
