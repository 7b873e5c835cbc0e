// The plug-in as the host engine loads it: the shared library opened by file and its two exports
// bound by name. kestrin-host is not linked against the plug-in; everything it does with it goes
// through these two functions and the objects that they hand out.
#pragma once

#include <string>

#include <velbrook.h>

namespace Halvo::Conformance {

using Halvo::Tolv::ICommandMapper;
using Halvo::Tolv::IControllerState;
using Halvo::Tolv::IMethodMapper;
using Halvo::Tolv::IProgramParser;

// The exports' C signatures: out pointers in, an int status (0, 2 or 4) out.
using CreateMachineObjectsFunction = int (*)(IProgramParser** parser, ICommandMapper** commands,
                                             IMethodMapper** methods);
using CreateChannelObjectsFunction = int (*)(IControllerState** state);

class Plugin {
 public:
  Plugin() = default;
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;
  ~Plugin() { Close(); }

  // Opens the library and binds both exports. False with a message for people when the file
  // cannot be loaded or lacks an export; the library is then closed again.
  bool Open(const std::string& file, std::string& error);
  // Unloads the library; the objects that it made must be gone by then. True when the library
  // left the process (it may stay, for instance when it holds unique symbols).
  bool Close();

  CreateMachineObjectsFunction createMachineObjects = nullptr;
  CreateChannelObjectsFunction createChannelObjects = nullptr;

 private:
  std::string file_;
  void* handle_ = nullptr;
};

// libkestrin.so in the folder of the running executable, as in a build tree; where there is none,
// the installation's plug-in, KESTRIN_INSTALLED_PLUGIN from that folder.
std::string DefaultPluginFile();

}  // namespace Halvo::Conformance
