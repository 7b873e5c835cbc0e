// The value rules of kestrin-host's JSON lines, in both directions. Objects are built with
// nlohmann's ordered_json (keys keep the order in which they were added, for people reading the
// lines); the last step, writing one line, is the host side's JSON writer (sim/json_text.h), the
// preview's too: strings as bytes, doubles in the trace's form (TraceDouble), the same as in trees
// and for people, where nlohmann would write an infinity as null and some values in another,
// longer form.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "sim.h"

namespace Halvo::Conformance {

using Json = nlohmann::ordered_json;

// A host string as JSON: each byte becomes the code point of the same number, so bytes 0x80 to
// 0xFF are written as \u0080 to \u00ff.
Json StringJson(std::string_view bytes);

// The inverse for strings read from a scenario file: code points U+0000 to U+00FF become the byte
// of that value. False, with the first code point above U+00FF in *offending, for any other.
bool BytesOfString(const std::string& utf8, std::string& bytes, char32_t* offending);

// The code point that starts at utf8[at], with `at` moved past it. The text is UTF-8 that
// nlohmann's reader has checked, so only the lengths of the sequences matter.
char32_t NextCodePoint(std::string_view utf8, std::size_t& at);

// {"ref": ID}.
Json RefJson(std::string_view id);

Json ValueJson(const Halvo::Sim::TraceValue& value);
// {"call": "Object.Operation", "self": REF, "args": [...], "ret": VALUE, "out": VALUE}
Json CallJson(const Halvo::Sim::CallEvent& call);
// {"audit": {"held": [{"ref": ID, "kind": KIND, "count": N}, ...], "faults": [TEXT, ...]}}
Json AuditJson(const Halvo::Sim::Audit& audit);

// One JSON line, without its line feed: ASCII only, control characters escaped, every double with
// a fraction or an exponent that reads back as the same double, infinities as 1e999 and -1e999.
std::string WriteLine(const Json& value);

}  // namespace Halvo::Conformance
