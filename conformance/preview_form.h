// kestrin-host's preview form: every line of NC programs through the plug-in, as the program form
// runs them, and what the plug-in reported handed to the previewing host in preview/.
#pragma once

namespace Halvo::Conformance {

// Whether the command line names the preview form: its first word that is not an option (or the
// value of --plugin) is "preview".
bool IsPreviewForm(int argc, char** argv);
// Runs the preview form and returns kestrin-host's exit status.
int RunPreviewForm(int argc, char** argv);

}  // namespace Halvo::Conformance
