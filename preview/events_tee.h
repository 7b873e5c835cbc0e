// Two sinks of one run's events: what the evaluator finds, handed to both in order.
#pragma once

#include "evaluate.h"

namespace Halvo::Preview {

// Hands each event to the first sink, then to the second; borrows both for its lifetime.
class EventsTee final : public Events {
 public:
  EventsTee(Events& first, Events& second) : first_(first), second_(second) {}
  void Moved(const Move& move) override {
    first_.Moved(move);
    second_.Moved(move);
  }
  void Warned(const Warning& warning) override {
    first_.Warned(warning);
    second_.Warned(warning);
  }
  void Refused(const Rejected& rejected) override {
    first_.Refused(rejected);
    second_.Refused(rejected);
  }

 private:
  Events& first_;
  Events& second_;
};

}  // namespace Halvo::Preview
