// An observer that counts the messages it receives, by number.
#pragma once

#include <map>

#include "core/observer.h"
#include "core/refcount.h"

namespace proftest {

class MessageCounter : public CRefCountImpl<CZRObserverDispatcher> {
 public:
  void OnNotify(ISubject*, IMessage* message) override { ++counts[message->GetId()]; }
  int Total() const {
    int n = 0;
    for (const auto& [id, count] : counts) n += count;
    return n;
  }
  std::map<int, int> counts;
};

}  // namespace proftest
