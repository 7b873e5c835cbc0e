#include "io/plugin.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>

#include <text_forms.h>

namespace Halvo::Conformance {

namespace {

using Halvo::Sim::Escaped;

// The word size of an ELF file from its identification bytes: 32, 64, or 0 when the file cannot
// be read or is no ELF file (dlopen then says what is wrong).
int WordSizeOf(const std::string& file) {
  unsigned char ident[5] = {};
  std::FILE* in = std::fopen(file.c_str(), "rb");
  if (!in) return 0;
  std::size_t read = std::fread(ident, 1, sizeof ident, in);
  std::fclose(in);
  if (read != sizeof ident || ident[0] != 0x7f || ident[1] != 'E' || ident[2] != 'L' ||
      ident[3] != 'F')
    return 0;
  return ident[4] == 1 ? 32 : ident[4] == 2 ? 64 : 0;
}

}  // namespace

bool Plugin::Open(const std::string& file, std::string& error) {
  Close();
  // A bare name would make dlopen search the library path; the host opens the file it is given.
  file_ = file.find('/') == std::string::npos ? "./" + file : file;
  // A plug-in of the other word size was built for the other host generation: its tree has the
  // kestrin-host that loads it.
  const int own = static_cast<int>(sizeof(void*) * 8);
  const int words = WordSizeOf(file_);
  if (words != 0 && words != own) {
    const char* other = words == 32 ? "earlier" : "later";
    error = "the plug-in '" + Escaped(file) + "' is a " + std::to_string(words) +
            "-bit library, built for the " + other + " host generation; this kestrin-host is the " +
            (own == 32 ? "earlier" : "later") + " generation's (" + std::to_string(own) +
            "-bit): use build/" + other + "/kestrin-host, the " + other + " tree's kestrin-host";
    return false;
  }
  handle_ = dlopen(file_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* reason = dlerror();
    error = "cannot load the plug-in '" + Escaped(file) +
            "': " + (reason ? Escaped(reason) : "unknown reason");
    return false;
  }
  void* machine = dlsym(handle_, "CreateMachineObjects");
  void* channel = dlsym(handle_, "CreateChannelObjects");
  if (!machine || !channel) {
    error = "the plug-in '" + Escaped(file) + "' lacks the export" +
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
  void* still = dlopen(file_.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!still) return true;
  dlclose(still);
  return false;
}

std::string DefaultPluginFile() {
  char path[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return "libkestrin.so";
  std::string executable(path, static_cast<std::size_t>(length));
  std::string folder = executable.substr(0, executable.rfind('/') + 1);
  // A build tree holds the plug-in beside kestrin-host; an installation keeps kestrin-host in bin/
  // and the plug-in in its generation's folder under lib/.
  std::string beside = folder + "libkestrin.so";
  if (access(beside.c_str(), F_OK) == 0) return beside;
  return folder + KESTRIN_INSTALLED_PLUGIN;
}

}  // namespace Halvo::Conformance
