// Stand-in dunmere, later generation: the host string and the bounded formatting routine.
#include <dunmere.h>

#include <cstdio>
#include <cstring>
#include <new>

namespace Halvo::Tolv {

int HostFormatBounded(char* buffer, std::size_t capacity, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  int length = std::vsnprintf(buffer, capacity, format, arguments);
  va_end(arguments);
  return length;
}

HostString::HostString() noexcept : data_(inline_), size_(0), capacity_(kInlineCapacity) {
  inline_[0] = '\0';
}

HostString::HostString(const char* text) : HostString() {
  AssignBytes(text, static_cast<uint32_t>(std::strlen(text)));
}

HostString::HostString(const char* text, uint32_t length) : HostString() {
  AssignBytes(text, length);
}

HostString::HostString(const HostString& other) : HostString() {
  AssignBytes(other.data_, other.size_);
}

HostString::HostString(HostString&& other) noexcept : HostString() {
  if (other.data_ == other.inline_) {
    std::memcpy(inline_, other.inline_, sizeof inline_);
  } else {
    data_ = other.data_;
    capacity_ = other.capacity_;
    other.data_ = other.inline_;
    other.capacity_ = kInlineCapacity;
  }
  size_ = other.size_;
  other.size_ = 0;
  other.inline_[0] = '\0';
}

HostString::~HostString() {
  if (data_ != inline_) HostFree(data_);
}

HostString& HostString::operator=(const HostString& other) {
  if (this != &other) AssignBytes(other.data_, other.size_);
  return *this;
}

HostString& HostString::operator=(HostString&& other) noexcept {
  if (this != &other) {
    this->~HostString();
    new (this) HostString(static_cast<HostString&&>(other));
  }
  return *this;
}

HostString& HostString::operator=(const char* text) {
  AssignBytes(text, static_cast<uint32_t>(std::strlen(text)));
  return *this;
}

HostString& HostString::Append(const char* text) {
  uint32_t length = static_cast<uint32_t>(std::strlen(text));
  uint32_t total = size_ + length;
  if (total < size_) throw std::bad_alloc();
  if (total > capacity_) {
    uint32_t grown = capacity_ * 2 > total ? capacity_ * 2 : total;
    char* storage = static_cast<char*>(HostAllocate(std::size_t{grown} + 1));
    if (!storage) throw std::bad_alloc();
    std::memcpy(storage, data_, size_);
    if (data_ != inline_) HostFree(data_);
    data_ = storage;
    capacity_ = grown;
  }
  std::memmove(data_ + size_, text, length);
  size_ = total;
  data_[size_] = '\0';
  return *this;
}

int HostString::Compare(const HostString& other) const noexcept {
  uint32_t common = size_ < other.size_ ? size_ : other.size_;
  int order = std::memcmp(data_, other.data_, common);
  if (order != 0) return order;
  return size_ < other.size_ ? -1 : (size_ > other.size_ ? 1 : 0);
}

void HostString::AssignBytes(const char* text, uint32_t length) {
  if (length > capacity_) {
    char* storage = static_cast<char*>(HostAllocate(std::size_t{length} + 1));
    if (!storage) throw std::bad_alloc();
    std::memcpy(storage, text, length);
    if (data_ != inline_) HostFree(data_);
    data_ = storage;
    capacity_ = length;
  } else {
    std::memmove(data_, text, length);
  }
  size_ = length;
  data_[size_] = '\0';
}

}  // namespace Halvo::Tolv
