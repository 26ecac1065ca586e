// The graph log: protocol, record formats and bytes.
#include <gtest/gtest.h>

#include "server/log_file.h"

TEST(LogFile, LockOnClosedLog) {
  CLogFile* log = new CLogFile();
  log->NonDelegatingAddRef();
  LONG flags = 7;
  EXPECT_EQ(E_NOTIMPL, log->Lock(&flags));
  EXPECT_EQ(0, flags);
  log->NonDelegatingRelease();
}
