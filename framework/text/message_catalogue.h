// The message catalogue: the converter's numbered error and status texts. Texts with "%s" or
// "%d" are formats with one placeholder, returned unformatted.
#pragma once

#include "text/string_depository.h"

const CZRStringDepository& GetMessageCatalogue();

// A copy of the catalogue text of the number; the text of entry 0, "(no error details
// provided)", for a number the catalogue does not hold. Never throws for an unknown number.
CString GetMessageText(INT32 number);
