// Loading the plug-in runs nothing that calls the host: the stand-in host libraries count every
// call into them, and opening the library adds none. The first export is the first call. This
// binary links the stand-ins and opens the built libkestrin.so by its file, as the host does.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <velbrook.h>

#include "dunmere_control.h"

namespace {

using Halvo::Tolv::Standin::HostCalls;

TEST(LoadTime, OpeningTheLibraryCallsNoHostOperation) {
  const int64_t before = HostCalls();
  void* library = dlopen(KESTRIN_PLUGIN, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  EXPECT_EQ(HostCalls(), before) << "calls into the host while the library was loaded";

  using CreateChannelObjects = int (*)(Halvo::Tolv::IControllerState**);
  auto create = reinterpret_cast<CreateChannelObjects>(dlsym(library, "CreateChannelObjects"));
  ASSERT_NE(create, nullptr);
  Halvo::Tolv::IControllerState* state = nullptr;
  ASSERT_EQ(create(&state), 0);
  EXPECT_GT(HostCalls(), before) << "the export's allocation is a host call";
  delete state;
  EXPECT_EQ(dlclose(library), 0);
}

}  // namespace
