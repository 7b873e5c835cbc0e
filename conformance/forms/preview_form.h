// kestrin-host's preview form: every line of NC programs through the plug-in, as the program form
// runs them, and what the plug-in reported handed to the previewing host in preview/.
#pragma once

#include "forms/command_line.h"

namespace Halvo::Conformance {

// Runs the preview form of a parsed command line (its inputs, --json, -o, --plugin, --max-line)
// and returns kestrin-host's exit status.
int RunPreviewForm(const CommandLine& options);

}  // namespace Halvo::Conformance
