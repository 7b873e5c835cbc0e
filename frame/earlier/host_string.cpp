// The plug-in's own operations on the earlier host's string record.
#include <host_string.h>

#include <cstring>
#include <new>

namespace Halvo::Tolv {

namespace {

uint32_t LengthOf(const char* text) {
  return static_cast<uint32_t>(std::strlen(text));
}

}  // namespace

// The other constructors start from this empty inline string, because AssignBytes reads capacity
// first. If AssignBytes then throws, the destructor runs and finds nothing to free.
HostString::HostString() noexcept : HostStringRecord{} {
  size = 0;
  capacity = kInlineCapacity;
  buffer.text[0] = '\0';
}

HostString::HostString(const char* text) : HostString() {
  AssignBytes(text, LengthOf(text));
}

HostString::HostString(const char* text, uint32_t length) : HostString() {
  AssignBytes(text, length);
}

HostString::HostString(const HostString& other) : HostString() {
  AssignBytes(other.CStr(), other.size);
}

// Heap storage changes owner without a copy. The source ends as an empty inline string, so its
// destructor does not free the storage a second time.
HostString::HostString(HostString&& other) noexcept : HostString() {
  if (other.capacity == kInlineCapacity) {
    std::memcpy(buffer.text, other.buffer.text, sizeof buffer.text);
  } else {
    buffer.storage = other.buffer.storage;
    capacity = other.capacity;
    other.capacity = kInlineCapacity;
  }
  size = other.size;
  other.size = 0;
  other.buffer.text[0] = '\0';
}

HostString::~HostString() {
  Release();
}

HostString& HostString::operator=(const HostString& other) {
  if (this != &other) AssignBytes(other.CStr(), other.size);
  return *this;
}

HostString& HostString::operator=(HostString&& other) noexcept {
  // Without this check, Release would drop the text before it could be moved.
  if (this != &other) {
    Release();
    new (this) HostString(static_cast<HostString&&>(other));
  }
  return *this;
}

HostString& HostString::operator=(const char* text) {
  AssignBytes(text, LengthOf(text));
  return *this;
}

HostString& HostString::Append(const char* text) {
  AppendBytes(text, LengthOf(text));
  return *this;
}

// Bytes decide first, then length, so "G1" comes before "G10"; a NUL inside the text counts like
// other bytes.
int HostString::Compare(const HostString& other) const noexcept {
  uint32_t common = size < other.size ? size : other.size;
  int order = std::memcmp(CStr(), other.CStr(), common);
  if (order != 0) return order;
  return size < other.size ? -1 : (size > other.size ? 1 : 0);
}

// New storage is taken before the old is given back, so a text that lies inside this string
// stays readable while it is copied.
void HostString::AssignBytes(const char* text, uint32_t length) {
  // Capacity leaves out the closing NUL. A shorter text keeps the present storage, and memmove
  // allows for a text from inside this string.
  if (length <= capacity) {
    char* characters = const_cast<char*>(CStr());
    std::memmove(characters, text, length);
    characters[length] = '\0';
    size = length;
    return;
  }
  // A failed allocation throws before anything has changed. The new capacity exceeds the old one
  // and so kInlineCapacity, which is how Release recognises heap storage.
  char* storage = static_cast<char*>(HostAllocate(std::size_t{length} + 1));
  if (!storage) throw std::bad_alloc();
  std::memcpy(storage, text, length);
  storage[length] = '\0';
  Release();
  buffer.storage = storage;
  capacity = length;
  size = length;
}

void HostString::AppendBytes(const char* text, uint32_t length) {
  uint32_t total = size + length;
  // Catches a wrapped 32-bit sum: size 4294967290 plus length 10 gives 4.
  if (total < size) throw std::bad_alloc();
  if (total <= capacity) {
    char* characters = const_cast<char*>(CStr());
    std::memmove(characters + size, text, length);
    characters[total] = '\0';
    size = total;
    return;
  }
  // Doubling saves allocations over repeated short appends: capacity 40 grows to 80 for a total of
  // 50, but to 100 for a total of 100. A doubling that wraps falls below total, so total is taken.
  uint32_t grown = capacity * 2 > total ? capacity * 2 : total;
  char* storage = static_cast<char*>(HostAllocate(std::size_t{grown} + 1));
  if (!storage) throw std::bad_alloc();
  std::memcpy(storage, CStr(), size);
  std::memcpy(storage + size, text, length);
  storage[total] = '\0';
  Release();
  buffer.storage = storage;
  capacity = grown;
  size = total;
}

void HostString::Release() noexcept {
  if (capacity != kInlineCapacity) {
    HostFree(buffer.storage);
    capacity = kInlineCapacity;
  }
  size = 0;
  buffer.text[0] = '\0';
}

}  // namespace Halvo::Tolv
