// Earlier generation: the host's own operations on the 28-byte string record. They share no code
// with the plug-in's; what the two sides agree on is the record.
#include "host_text.h"

#include <cstring>
#include <new>

namespace Halvo::Tolv::Standin {

namespace {

// Reads, assigns, moves and frees host strings by treating their bytes as a HostStringRecord. The
// capacity field tells where the characters are: kInline means in the record itself, any other
// value means a block from HostAllocate. HostText holds such a record in raw storage, so each
// constructor must leave a valid one before anything else reads it. Assignments end in
// AssignRecord, and freeing goes through Release.
constexpr uint32_t kInline = HostStringRecord::kInlineCapacity;

HostStringRecord& RecordOf(HostString& string) noexcept {
  return *reinterpret_cast<HostStringRecord*>(&string);
}
const HostStringRecord& RecordOf(const HostString& string) noexcept {
  return *reinterpret_cast<const HostStringRecord*>(&string);
}

char* Characters(HostStringRecord& r) noexcept {
  return r.capacity == kInline ? r.buffer.text : r.buffer.storage;
}

void MakeEmpty(HostStringRecord& r) noexcept {
  r.allocator = 0;
  r.size = 0;
  r.capacity = kInline;
  r.buffer.text[0] = '\0';
}

// Leaves a valid empty record, so releasing it again frees nothing.
void Release(HostStringRecord& r) noexcept {
  if (r.capacity != kInline) HostFree(r.buffer.storage);
  MakeEmpty(r);
}

void AssignRecord(HostStringRecord& r, std::string_view text) {
  uint32_t length = static_cast<uint32_t>(text.size());
  // A block is allocated only for a length above the current capacity, so a heap capacity is
  // always greater than kInline and cannot be mistaken for it.
  if (length <= r.capacity) {
    char* characters = Characters(r);
    // memmove, because text may be a view into this same record.
    std::memmove(characters, text.data(), length);
    characters[length] = '\0';
    r.size = length;
    return;
  }
  char* storage = static_cast<char*>(HostAllocate(std::size_t{length} + 1));
  if (!storage) throw std::bad_alloc();
  std::memcpy(storage, text.data(), length);
  storage[length] = '\0';
  // Comes after the allocation and the copy, so a failure leaves the old text intact, and before
  // storage is set, since Release frees whatever the record points at.
  Release(r);
  r.buffer.storage = storage;
  r.capacity = length;
  r.size = length;
}

}  // namespace

// The record is laid over storage_, which is sized for HostString; a difference in size must stop
// the build.
static_assert(sizeof(HostText) == sizeof(HostStringRecord));

HostText::HostText() noexcept {
  MakeEmpty(*reinterpret_cast<HostStringRecord*>(storage_));
}
// Assign needs a valid record to start from, which the delegated constructor makes.
HostText::HostText(std::string_view text) : HostText() {
  Assign(text);
}
HostText::HostText(const HostText& other) : HostText() {
  Assign(other.View());
}
HostText::HostText(HostText&& other) noexcept {
  // The record holds no pointer into itself, so its bytes can be moved as they are. Emptying other
  // afterwards keeps both from freeing one block.
  std::memcpy(storage_, other.storage_, sizeof storage_);
  MakeEmpty(*reinterpret_cast<HostStringRecord*>(other.storage_));
}
HostText& HostText::operator=(const HostText& other) {
  if (this != &other) Assign(other.View());
  return *this;
}
HostText& HostText::operator=(HostText&& other) noexcept {
  if (this != &other) {
    // The old block must go before its pointer is overwritten, and the self check above keeps this
    // from discarding the text being moved.
    Release(*reinterpret_cast<HostStringRecord*>(storage_));
    std::memcpy(storage_, other.storage_, sizeof storage_);
    MakeEmpty(*reinterpret_cast<HostStringRecord*>(other.storage_));
  }
  return *this;
}
HostText::~HostText() {
  Release(*reinterpret_cast<HostStringRecord*>(storage_));
}

HostString& HostText::Get() noexcept {
  return *reinterpret_cast<HostString*>(storage_);
}
const HostString& HostText::Get() const noexcept {
  return *reinterpret_cast<const HostString*>(storage_);
}

// The view ends at size, without the terminator, and holds only until the string is changed or
// destroyed.
std::string_view HostText::ViewOf(const HostString& string) noexcept {
  const HostStringRecord& r = RecordOf(string);
  return {r.capacity == kInline ? r.buffer.text : r.buffer.storage, r.size};
}

void HostText::AssignTo(HostString& string, std::string_view text) {
  AssignRecord(RecordOf(string), text);
}

}  // namespace Halvo::Tolv::Standin
