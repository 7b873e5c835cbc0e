#include "report.h"

namespace Halvo::Conformance {

using Halvo::Sim::TraceValue;

std::string Quote(std::string_view bytes) {
  return TraceValue::String(bytes).Compact();
}

std::string Plain(const Json& value, bool quoteStrings) {
  switch (value.type()) {
    case Json::value_t::string: {
      std::string bytes;
      BytesOfString(value.get_ref<const std::string&>(), bytes, nullptr);
      return quoteStrings ? Quote(bytes) : bytes;
    }
    case Json::value_t::number_float:
      return Halvo::Sim::TraceDouble(value.get<double>());
    case Json::value_t::object:
      if (value.size() == 1 && value.contains("ref")) return value["ref"].get<std::string>();
      return value.dump();
    case Json::value_t::array: {
      std::string text;
      for (const Json& element : value) {
        if (!text.empty()) text += ", ";
        text += Plain(element, false);
      }
      return text;
    }
    default:
      return value.dump();
  }
}

void JsonReporter::Line(const Json& value) {
  std::string line = WriteLine(value);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), out_);
}

void JsonReporter::Calls(const std::vector<Halvo::Sim::CallEvent>& calls) {
  for (const auto& call : calls) Line(CallJson(call));
}

void JsonReporter::Operation(const Json& event) {
  Line(event);
}

void JsonReporter::Audit(const Halvo::Sim::Audit& audit) {
  Line(AuditJson(audit));
}

void PeopleReporter::Begin(const std::string& title) {
  std::fprintf(out_, "> %s\n", title.c_str());
}

void PeopleReporter::Calls(const std::vector<Halvo::Sim::CallEvent>& calls) {
  for (const auto& call : calls) std::fprintf(out_, "  %s\n", call.Compact().c_str());
}

void PeopleReporter::Operation(const Json& event) {
  std::string line = "  =";
  std::string tree;
  bool first = true;
  for (const auto& item : event.items()) {
    const std::string& key = item.key();
    if (key == "op" || key == "name") continue;  // both are in the title
    if (key == "tree") {
      tree = Plain(item.value(), false);
      continue;
    }
    line += first ? " " : ", ";
    first = false;
    if (key != "ret") line += key + " ";
    line += Plain(item.value());
  }
  std::fprintf(out_, "%s\n", line.c_str());
  if (!tree.empty()) std::fprintf(out_, "  tree %s\n", tree.c_str());
}

void PeopleReporter::Audit(const Halvo::Sim::Audit& audit) {
  if (audit.held.empty()) {
    std::fprintf(out_, "  held: nothing\n");
  } else {
    std::string line = "  held:";
    bool first = true;
    for (const auto& entry : audit.held) {
      line += first ? " " : ", ";
      first = false;
      line += entry.kind + " " + entry.id + " " + std::to_string(entry.count);
    }
    std::fprintf(out_, "%s\n", line.c_str());
  }
  for (const std::string& fault : audit.faults)
    std::fprintf(out_, "  AUDIT FAULT: %s\n", fault.c_str());
}

}  // namespace Halvo::Conformance
