/*
 * Opens a shared library, binds its two entry points by name and offers them as function pointers,
 * which are null unless an Open has succeeded. Open first closes what was open before, so one
 * object can be used again. DefaultPluginFile gives the path for a caller that has none.
 */
#include "plugin.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

namespace Halvo::Conformance {

bool Plugin::Open(const std::string& file, std::string& error) {
  Close();
  // A bare name would make dlopen search the library path; the host opens the file it is given.
  file_ = file.find('/') == std::string::npos ? "./" + file : file;
  handle_ = dlopen(file_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* reason = dlerror();
    error = "cannot load the plug-in '" + file + "': " + (reason ? reason : "unknown reason");
    return false;
  }
  void* machine = dlsym(handle_, "CreateMachineObjects");
  void* channel = dlsym(handle_, "CreateChannelObjects");
  if (!machine || !channel) {
    error = "the plug-in '" + file + "' lacks the export" +
            (!machine && !channel ? "s CreateMachineObjects and CreateChannelObjects"
             : machine            ? " CreateChannelObjects"
                                  : " CreateMachineObjects");
    Close();
    return false;
  }
  createMachineObjects = reinterpret_cast<CreateMachineObjectsFunction>(machine);
  createChannelObjects = reinterpret_cast<CreateChannelObjectsFunction>(channel);
  return true;
}

bool Plugin::Close() {
  if (!handle_) return true;
  dlclose(handle_);
  handle_ = nullptr;
  createMachineObjects = nullptr;
  createChannelObjects = nullptr;
  // RTLD_NOLOAD loads nothing: a handle comes back only if the library is still in the process,
  // and it adds a reference that must be returned.
  void* still = dlopen(file_.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!still) return true;
  dlclose(still);
  return false;
}

std::string DefaultPluginFile() {
  char path[PATH_MAX];
  // readlink writes no terminator, so the string is built from the length.
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return "libkestrin.so";
  std::string executable(path, static_cast<std::size_t>(length));
  return executable.substr(0, executable.rfind('/') + 1) + "libkestrin.so";
}

}  // namespace Halvo::Conformance
