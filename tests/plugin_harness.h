// What the command, method and controller tests share: running an operation the way the host
// does (error slot preset to -1 and "(host)"), the trace without object ids, and the expected
// lines of the generation under test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include <velbrook.h>

#include "frame/generation.h"
#include "sim.h"

namespace kestrin_test {

using Halvo::Sim::ArgValue;
using Halvo::Sim::Host;
using Halvo::Tolv::HostString;
using Halvo::TolvStandard::Generation::kEarlier;

inline std::string Text(const HostString& s) {
  return std::string(s.CStr(), s.Size());
}

// The trace with every object id written as o, so that rows do not depend on the order in which
// the simulated host numbers its objects.
inline std::vector<std::string> WithoutIds(std::vector<std::string> lines) {
  static const std::regex id("\\bo[0-9]+\\b");
  for (std::string& line : lines) line = std::regex_replace(line, id, "o");
  return lines;
}

// Expected lines for this generation: the values that the generation table gives stand in a line
// as placeholders, {suspend} and {activate} for the flags that SetTransformationState receives to
// suspend and to activate, {tableMode} for the mode that SetTableMode receives. They are written
// here as data of their own, not read from frame/generation.h.
inline std::vector<std::string> ForThisGeneration(const std::vector<std::string>& lines) {
  const std::pair<const char*, const char*> values[] = {
      {"{suspend}", kEarlier ? "false, false" : "false, true"},
      {"{activate}", kEarlier ? "true, true" : "true, false"},
      {"{tableMode}", kEarlier ? "2" : "1"},
  };
  std::vector<std::string> kept;
  for (std::string line : lines) {
    for (auto [token, value] : values) {
      for (size_t at; (at = line.find(token)) != std::string::npos;) {
        line.replace(at, std::string(token).size(), value);
      }
    }
    kept.push_back(line);
  }
  return kept;
}

// The error slot after an operation, and the trace that it produced.
struct Outcome {
  int32_t status = 0;
  int32_t errorCode = -1;
  std::string errorMessage;
  std::vector<std::string> calls;
};

// Runs one command through the registry with a new argument table. Afterwards the plug-in holds
// nothing and the table has its count from before the call.
template <class Mapper>
Outcome RunCommand(Host& host, Mapper& mapper, Halvo::Tolv::NCChannel* channel,
                   const std::string& name, const std::vector<ArgValue>& arguments) {
  Outcome outcome;
  {
    auto table = host.MakeArgumentTable(arguments);
    const int32_t count = table->refCount;
    host.ClearCalls();
    HostString message("(host)");
    outcome.status =
        mapper.ExecuteCommand(HostString(name.c_str()), table, channel, outcome.errorCode, message);
    outcome.errorMessage = Text(message);
    EXPECT_EQ(table->refCount, count) << name;
  }
  outcome.calls = WithoutIds(host.CallTexts());
  auto audit = host.TakeAudit();
  EXPECT_TRUE(audit.HoldsNothing()) << name << ": " << audit.Compact();
  return outcome;
}

}  // namespace kestrin_test
