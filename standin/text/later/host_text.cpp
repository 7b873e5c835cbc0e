// Later generation: the host side's strings are dunmere's HostString.
#include "host_text.h"

#include <new>
#include <utility>

namespace Halvo::Tolv::Standin {

// Keeps one HostString inside the raw storage_ bytes. The constructors build it there with
// placement new, the destructor ends it by hand, and the assignments go through Get(), so they
// rely on a string being alive in the storage. ViewOf and AssignTo convert between host strings
// and string views.
HostText::HostText() noexcept {
  new (storage_) HostString();
}
HostText::HostText(std::string_view text) {
  new (storage_) HostString(text.data(), static_cast<uint32_t>(text.size()));
}
HostText::HostText(const HostText& other) {
  new (storage_) HostString(other.Get());
}
HostText::HostText(HostText&& other) noexcept {
  new (storage_) HostString(std::move(other.Get()));
}
HostText& HostText::operator=(const HostText& other) {
  Get() = other.Get();
  return *this;
}
HostText& HostText::operator=(HostText&& other) noexcept {
  Get() = std::move(other.Get());
  return *this;
}
HostText::~HostText() {
  Get().~HostString();
}

HostString& HostText::Get() noexcept {
  // The bytes were not declared as a HostString, so launder is needed to reach the object that
  // placement new made there.
  return *std::launder(reinterpret_cast<HostString*>(storage_));
}
const HostString& HostText::Get() const noexcept {
  return *std::launder(reinterpret_cast<const HostString*>(storage_));
}

std::string_view HostText::ViewOf(const HostString& string) noexcept {
  return {string.CStr(), string.Size()};
}

void HostText::AssignTo(HostString& string, std::string_view text) {
  string = HostString(text.data(), static_cast<uint32_t>(text.size()));
}

}  // namespace Halvo::Tolv::Standin
