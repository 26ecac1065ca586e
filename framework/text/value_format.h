// Short English texts for durations, byte counts and large numbers. Every unit word and format
// comes from the unit-format table.
#pragma once

#include "text/string_depository.h"

const CZRStringDepository& GetUnitFormatTable();

// Milliseconds: "0.9 sec", "2.0 secs", "01:00.0 minutes", "1:02:03.4 hours" (tenths truncated).
CString FormatElapsedMs(LONGLONG ms);
// Whole seconds: "1 sec", "59 secs", "01:00 minutes", "25:01:01 hours".
CString FormatDurationSecs(LONGLONG secs);
// Seconds with a fraction: "0.4 sec" below one second, then "07 sec", "01:00 min", "1:01:01 h".
CString FormatDurationSecsF(double secs);
// "01:02:05"; hours are not limited to two digits.
CString FormatTimeHMS(LONGLONG secs);
// "1,000,001".
CString FormatWithThousandSeparators(ULONGLONG n);
// "1,023 Bytes", "1.50 KB", "1.00 MB", "1.00 GB" (units of 1024).
CString FormatByteSize(LONGLONG n);
// "1.50 KB (1,536) Bytes".
CString FormatByteSizeDetailed(ULONGLONG n);
