// Stand-in for the host engine library: reference counting, the class-level allocation of the
// host interfaces, the argument list, and the key functions of the host classes.
#include <velbrook.h>

#include <cstdlib>
#include <new>
#include <utility>

#include "dunmere_control.h"
#include "velbrook_control.h"
#include "../text/host_text.h"

namespace Halvo::Tolv {

namespace {
// Counts host calls, hands host objects their memory and keeps the argument lists' entries. One
// global observer, null by default, decides how unref behaves and hears when a list is created,
// filled or destroyed. Host objects get their blocks from HostAllocate, while list entries use
// malloc and a small pool of first storages. The observer and the pool are plain globals without a
// lock.
Standin::RefObserver* observer = nullptr;
}  // namespace

void Standin::SetRefObserver(RefObserver* o) noexcept {
  // The pointer is borrowed and not deleted here. Passing null brings back the default counting in
  // unref.
  observer = o;
}
Standin::RefObserver* Standin::GetRefObserver() noexcept {
  return observer;
}

RefObject::~RefObject() {
  Standin::CountHostCall();
}

void RefObject::unref() {
  Standin::CountHostCall();
  // With an observer installed, refCount is left alone here and the object is not deleted here;
  // both become the observer's business.
  if (observer) {
    observer->Unref(this);
    return;
  }
  if (--refCount == 0) delete this;
}

// Because this operator is noexcept, a null from HostAllocate makes the new expression yield null
// without running the constructor.
void* RefObject::operator new(std::size_t size) noexcept {
  Standin::CountHostCall();
  return HostAllocate(size);
}
void RefObject::operator delete(void* block) noexcept {
  Standin::CountHostCall();
  HostFree(block);
}

// Defines both operators as a pair, so that a block from HostAllocate goes back through HostFree.
#define HOST_CLASS_ALLOCATION(Class)                     \
  void* Class::operator new(std::size_t size) noexcept { \
    Standin::CountHostCall();                            \
    return HostAllocate(size);                           \
  }                                                      \
  void Class::operator delete(void* block) noexcept {    \
    Standin::CountHostCall();                            \
    HostFree(block);                                     \
  }

HOST_CLASS_ALLOCATION(IProgramParser)
HOST_CLASS_ALLOCATION(ICommandMapper)
HOST_CLASS_ALLOCATION(IMethodMapper)
HOST_CLASS_ALLOCATION(IControllerState)

INCObject::~INCObject() {
  Standin::CountHostCall();
}
INCValue::~INCValue() {
  Standin::CountHostCall();
}
INCObjectExpression::~INCObjectExpression() {
  Standin::CountHostCall();
}
ArgumentTable::~ArgumentTable() {
  Standin::CountHostCall();
}
NCVariable::~NCVariable() {
  Standin::CountHostCall();
}
VariableTable::~VariableTable() {
  Standin::CountHostCall();
}
ProgramContext::~ProgramContext() {
  Standin::CountHostCall();
}
MethodEnvironment::~MethodEnvironment() {
  Standin::CountHostCall();
}
ValueFactory::~ValueFactory() {
  Standin::CountHostCall();
}
ExpressionFactory::~ExpressionFactory() {
  Standin::CountHostCall();
}
FactoryProvider::~FactoryProvider() {
  Standin::CountHostCall();
}
IProgramParser::~IProgramParser() {
  Standin::CountHostCall();
}
ICommandMapper::~ICommandMapper() {
  Standin::CountHostCall();
}
IMethodMapper::~IMethodMapper() {
  Standin::CountHostCall();
}
IControllerState::~IControllerState() {
  Standin::CountHostCall();
}
NCChannel::~NCChannel() {
  Standin::CountHostCall();
}

// The list's entries live in the engine's own heap, outside the host allocator's accounting.
struct ArgumentExpressionList::Entry {
  Standin::HostText name;
  SmartPointer<INCObjectExpression> argument;
};

namespace {

// A list's first storage holds two entries, and most lists never need more: the plug-in makes one
// list with one entry for every address word of a block. Released first storages are kept for the
// next lists instead of going back to malloc each time. The engine runs on one thread.
constexpr int32_t kFirstEntries = 2;

class FirstStorages {
 public:
  ~FirstStorages() {
    while (count_ > 0) std::free(kept_[--count_]);
  }
  void* Take(std::size_t bytes) {
    // Hands out the block released last. The byte count is ignored here, which works because each
    // kept block was made for kFirstEntries entries.
    if (count_ > 0) return kept_[--count_];
    return std::malloc(bytes);
  }
  void Give(void* storage) noexcept {
    if (count_ < kKept) {
      kept_[count_++] = storage;
    } else {
      std::free(storage);
    }
  }

 private:
  static constexpr int kKept = 16;
  void* kept_[kKept] = {};
  int count_ = 0;
};
FirstStorages firstStorages;

void* AllocateStorage(int32_t capacity, std::size_t entrySize) {
  const std::size_t bytes = entrySize * static_cast<std::size_t>(capacity);
  // Capacities grow 0, 2, 4, 8, so just the first storage comes from the pool.
  return capacity == kFirstEntries ? firstStorages.Take(bytes) : std::malloc(bytes);
}

// The capacity must be the one the storage was allocated with; otherwise a block of another size
// would enter the pool.
void ReleaseStorage(void* storage, int32_t capacity) noexcept {
  if (capacity == kFirstEntries) {
    firstStorages.Give(storage);
  } else {
    std::free(storage);
  }
}

}  // namespace

ArgumentExpressionList::ArgumentExpressionList() {
  Standin::CountHostCall();
  if (observer) observer->ListCreated(this);
}

ArgumentExpressionList::~ArgumentExpressionList() {
  Standin::CountHostCall();
  // The observer is told before the entries go, while the list can still be read.
  if (observer) observer->ListDestroyed(this);
  // Entries were made by placement new in raw storage, so they are ended by hand, and just the
  // first count_ slots hold one.
  for (int32_t i = 0; i < count_; ++i) entries_[i].~Entry();
  if (entries_) ReleaseStorage(entries_, capacity_);
}

// Adds an entry unless the name is already present. A refused duplicate leaves the list as it was,
// returns false and is still reported to the observer.
bool ArgumentExpressionList::RegisterMapArgument(const HostString& name,
                                                 SmartPointer<INCObjectExpression> argument) {
  Standin::CountHostCall();
  std::string_view key = Standin::HostText::ViewOf(name);
  bool result = true;
  for (int32_t i = 0; i < count_; ++i)
    if (entries_[i].name.View() == key) result = false;
  // Taken before the move below, since the observer needs the pointer after the entry has taken
  // the reference.
  INCObjectExpression* const registered = argument.get();
  if (result) {
    if (count_ == capacity_) {
      const int32_t grown = capacity_ == 0 ? kFirstEntries : capacity_ * 2;
      auto* storage = static_cast<Entry*>(AllocateStorage(grown, sizeof(Entry)));
      if (!storage) throw std::bad_alloc();
      for (int32_t i = 0; i < count_; ++i) {
        new (&storage[i]) Entry{std::move(entries_[i])};
        entries_[i].~Entry();
      }
      // Null just at the first growth, when there is no old storage to give back.
      if (entries_) ReleaseStorage(entries_, capacity_);
      entries_ = storage;
      capacity_ = grown;
    }
    // The entry takes the argument's reference over.
    new (&entries_[count_]) Entry{Standin::HostText(key), std::move(argument)};
    // Counted after construction: if copying the name throws, the destructor does not touch the
    // unfinished slot.
    ++count_;
  }
  if (observer) observer->ListRegistered(this, name, registered, result);
  return result;
}

// The index is not checked: it must be from 0 to count_ - 1. The reference points into the entry
// storage, so a registration that grows the list invalidates it.
const HostString& ArgumentExpressionList::GetArgumentName(int32_t index) const noexcept {
  return entries_[index].name.Get();
}

// The pointer is borrowed; the entry keeps its reference.
INCObjectExpression* ArgumentExpressionList::GetArgumentExpression(int32_t index) const noexcept {
  return entries_[index].argument.get();
}

}  // namespace Halvo::Tolv
