// Stand-in dunmere, later generation: the host string and the bounded formatting routine.
#include <dunmere.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "dunmere_control.h"

namespace Halvo::Tolv {

// Formats into a caller's buffer and implements a string that keeps short text inside itself and
// longer text in a HostAllocate block. The formatting routine returns the length of the full text,
// so a result of capacity or more means it was cut. In the string, data_ points either at inline_
// or at an owned block of capacity_ + 1 bytes, and a zero byte follows the size_ characters.
// Copies and assignments go through AssignBytes when the text may need a block, and comparing
// data_ with inline_ decides whether there is one to free.
int HostFormatBounded(char* buffer, std::size_t capacity, const char* format, ...) {
  Standin::CountHostCall();
  va_list arguments;
  va_start(arguments, format);
  int length = std::vsnprintf(buffer, capacity, format, arguments);
  va_end(arguments);
  return length;
}

namespace {

// Names and labels are a few characters long: copies of up to 15 characters take two overlapping
// loads and stores of the widest size that fits, in place of a call. All loads come before the
// stores, so the ranges may overlap.
template <class Word>
inline void CopyWords(char* to, const char* from, uint32_t length) noexcept {
  // Needs a length from one to two Words. With 8-byte words and length 11, first covers bytes 0 to
  // 7 and last covers 3 to 10; beyond 16 the middle would be missed.
  Word first, last;
  std::memcpy(&first, from, sizeof(Word));
  std::memcpy(&last, from + length - sizeof(Word), sizeof(Word));
  std::memcpy(to, &first, sizeof(Word));
  std::memcpy(to + length - sizeof(Word), &last, sizeof(Word));
}

// The widest word not longer than the text is chosen, so no byte outside either range is touched:
// length 3 copies bytes 0 to 1 and 1 to 2. Length 0 reads nothing.
inline void CopyShort(char* to, const char* from, uint32_t length) noexcept {
  if (length >= 8) {
    CopyWords<uint64_t>(to, from, length);
  } else if (length >= 4) {
    CopyWords<uint32_t>(to, from, length);
  } else if (length >= 2) {
    CopyWords<uint16_t>(to, from, length);
  } else if (length == 1) {
    *to = *from;
  }
}

}  // namespace

HostString::HostString() noexcept : data_(inline_), size_(0), capacity_(kInlineCapacity) {
  Standin::CountHostCall();
  inline_[0] = '\0';
}

HostString::HostString(const char* text)
    : HostString(text, static_cast<uint32_t>(std::strlen(text))) {
  Standin::CountHostCall();
}

HostString::HostString(const char* text, uint32_t length)
    : data_(inline_), size_(0), capacity_(kInlineCapacity) {
  Standin::CountHostCall();
  if (length > kInlineCapacity) {
    inline_[0] = '\0';
    // Runs with data_ at inline_ and the inline capacity, so AssignBytes is sure to allocate and
    // has no old block to free.
    AssignBytes(text, length);
    return;
  }
  CopyShort(inline_, text, length);
  inline_[length] = '\0';
  size_ = length;
}

HostString::HostString(const HostString& other) : HostString(other.data_, other.size_) {
  Standin::CountHostCall();
}

HostString::HostString(HostString&& other) noexcept : HostString() {
  Standin::CountHostCall();
  // Inline text has to be copied, because a pointer taken from other would point into other's own
  // buffer. A heap block just changes owner.
  if (other.data_ == other.inline_) {
    std::memcpy(inline_, other.inline_, sizeof inline_);
  } else {
    data_ = other.data_;
    capacity_ = other.capacity_;
    // Pointing other back at its inline buffer keeps its destructor from freeing the block that
    // now belongs here.
    other.data_ = other.inline_;
    other.capacity_ = kInlineCapacity;
  }
  size_ = other.size_;
  other.size_ = 0;
  other.inline_[0] = '\0';
}

HostString::~HostString() {
  Standin::CountHostCall();
  if (data_ != inline_) HostFree(data_);
}

HostString& HostString::operator=(const HostString& other) {
  Standin::CountHostCall();
  if (this != &other) AssignBytes(other.data_, other.size_);
  return *this;
}

HostString& HostString::operator=(HostString&& other) noexcept {
  Standin::CountHostCall();
  // Moving onto itself would destroy the source first. Rebuilding in place is sound because the
  // move constructor is noexcept, so the object cannot be left destroyed.
  if (this != &other) {
    this->~HostString();
    new (this) HostString(static_cast<HostString&&>(other));
  }
  return *this;
}

HostString& HostString::operator=(const char* text) {
  Standin::CountHostCall();
  AssignBytes(text, static_cast<uint32_t>(std::strlen(text)));
  return *this;
}

HostString& HostString::Append(const char* text) {
  Standin::CountHostCall();
  uint32_t length = static_cast<uint32_t>(std::strlen(text));
  uint32_t total = size_ + length;
  // The 32-bit sum wraps when the joined text is too long, and a wrapped sum is smaller than
  // size_.
  if (total < size_) throw std::bad_alloc();
  if (total > capacity_) {
    // Doubling keeps repeated appends from allocating each time: from capacity 20, a total of 25
    // gives 40 and a total of 50 gives 50. If the doubling wraps, it falls below total and total
    // is used.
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
  Standin::CountHostCall();
  uint32_t common = size_ < other.size_ ? size_ : other.size_;
  // Bytes compare as unsigned values. When the common part is equal the shorter string comes
  // first, so "ab" precedes "abc".
  int order = std::memcmp(data_, other.data_, common);
  if (order != 0) return order;
  return size_ < other.size_ ? -1 : (size_ > other.size_ ? 1 : 0);
}

void HostString::AssignBytes(const char* text, uint32_t length) {
  if (length > capacity_) {
    char* storage = static_cast<char*>(HostAllocate(std::size_t{length} + 1));
    // Thrown before any member changes, so a failed assignment leaves the old text in place.
    if (!storage) throw std::bad_alloc();
    std::memcpy(storage, text, length);
    if (data_ != inline_) HostFree(data_);
    data_ = storage;
    capacity_ = length;
  } else if (length <= kInlineCapacity) {
    // This also serves a heap block that now receives short text: the block and its capacity are
    // kept for later growth.
    CopyShort(data_, text, length);
  } else {
    std::memmove(data_, text, length);
  }
  size_ = length;
  data_[size_] = '\0';
}

}  // namespace Halvo::Tolv
