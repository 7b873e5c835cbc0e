// Text forms that the writers share.
#pragma once

#include <string>
#include <string_view>

#include <json_text.h>

namespace Halvo::Preview {

// Bytes for SVG and HTML: the markup characters as entities, printable ASCII, a backslash and a tab
// as they are, every other byte as the host side shows bytes (\r, \n, \xNN), so no input byte
// can break the page.
std::string EscapeMarkup(std::string_view bytes);
// JSON strings and numbers as every JSON line of the host side writes them (sim/json_text.h).
using Halvo::Sim::AppendJsonInteger;
using Halvo::Sim::AppendJsonNumber;
using Halvo::Sim::AppendJsonString;
using Halvo::Sim::JsonNumber;
using Halvo::Sim::JsonNumberTexts;
using Halvo::Sim::JsonString;
using Halvo::Sim::kJsonNumberBytes;
using Halvo::Sim::WriteJsonNumber;

// value with a fixed number of decimals, "-0.000" written as "0.000".
std::string Fixed(double value, int decimals);

}  // namespace Halvo::Preview
