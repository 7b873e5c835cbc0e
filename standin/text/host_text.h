// The host side's own string code. In the later generation the host uses dunmere's HostString; in
// the earlier one the host has its own operations on the 28-byte record, separate from the
// plug-in's, as the real host does. The stand-in engine and the simulated host use only this.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <host_string.h>

namespace Halvo::Tolv::Standin {

class HostText {
 public:
  HostText() noexcept;
  HostText(std::string_view text);
  HostText(const HostText& other);
  HostText(HostText&& other) noexcept;
  HostText& operator=(const HostText& other);
  HostText& operator=(HostText&& other) noexcept;
  ~HostText();

  // The string as the plug-in sees it.
  HostString& Get() noexcept;
  const HostString& Get() const noexcept;
  std::string_view View() const noexcept { return ViewOf(Get()); }
  void Assign(std::string_view text) { AssignTo(Get(), text); }

  // Host-side reading and writing of any HostString, whichever side made it.
  static std::string_view ViewOf(const HostString& string) noexcept;
  static void AssignTo(HostString& string, std::string_view text);

 private:
  alignas(void*) unsigned char storage_[sizeof(HostString)];
};

}  // namespace Halvo::Tolv::Standin
