// Stand-in for the host engine library: reference counting, the class-level allocation of the
// host interfaces, the argument list, and the key functions of the host classes.
#include <velbrook.h>

#include <cstdlib>
#include <new>
#include <utility>

#include "velbrook_control.h"
#include "../text/host_text.h"

namespace Halvo::Tolv {

namespace {
Standin::RefObserver* observer = nullptr;
}  // namespace

void Standin::SetRefObserver(RefObserver* o) noexcept { observer = o; }
Standin::RefObserver* Standin::GetRefObserver() noexcept { return observer; }

RefObject::~RefObject() = default;

void RefObject::unref() {
  if (observer) {
    observer->Unref(this);
    return;
  }
  if (--refCount == 0) delete this;
}

void* RefObject::operator new(std::size_t size) noexcept { return HostAllocate(size); }
void RefObject::operator delete(void* block) noexcept { HostFree(block); }

#define HOST_CLASS_ALLOCATION(Class)                                                  \
  void* Class::operator new(std::size_t size) noexcept { return HostAllocate(size); } \
  void Class::operator delete(void* block) noexcept { HostFree(block); }

HOST_CLASS_ALLOCATION(IProgramParser)
HOST_CLASS_ALLOCATION(ICommandMapper)
HOST_CLASS_ALLOCATION(IMethodMapper)
HOST_CLASS_ALLOCATION(IControllerState)

INCObject::~INCObject() = default;
INCValue::~INCValue() = default;
INCObjectExpression::~INCObjectExpression() = default;
ArgumentTable::~ArgumentTable() = default;
NCVariable::~NCVariable() = default;
VariableTable::~VariableTable() = default;
ProgramContext::~ProgramContext() = default;
MethodEnvironment::~MethodEnvironment() = default;
ValueFactory::~ValueFactory() = default;
ExpressionFactory::~ExpressionFactory() = default;
FactoryProvider::~FactoryProvider() = default;
IProgramParser::~IProgramParser() = default;
ICommandMapper::~ICommandMapper() = default;
IMethodMapper::~IMethodMapper() = default;
IControllerState::~IControllerState() = default;
NCChannel::~NCChannel() = default;
BlockTarget::~BlockTarget() = default;

// The list's entries live in the engine's own heap, outside the host allocator's accounting.
struct ArgumentExpressionList::Entry {
  Standin::HostText name;
  SmartPointer<INCObjectExpression> argument;
};

ArgumentExpressionList::ArgumentExpressionList() {
  if (observer) observer->ListCreated(this);
}

ArgumentExpressionList::~ArgumentExpressionList() {
  if (observer) observer->ListDestroyed(this);
  for (int32_t i = 0; i < count_; ++i) entries_[i].~Entry();
  std::free(entries_);
}

bool ArgumentExpressionList::RegisterMapArgument(const HostString& name,
                                                 SmartPointer<INCObjectExpression> argument) {
  std::string_view key = Standin::HostText::ViewOf(name);
  bool result = true;
  for (int32_t i = 0; i < count_; ++i)
    if (entries_[i].name.View() == key) result = false;
  if (result) {
    if (count_ == capacity_) {
      int32_t grown = capacity_ == 0 ? 2 : capacity_ * 2;
      auto* storage = static_cast<Entry*>(std::malloc(sizeof(Entry) * grown));
      if (!storage) throw std::bad_alloc();
      for (int32_t i = 0; i < count_; ++i) {
        new (&storage[i]) Entry{std::move(entries_[i])};
        entries_[i].~Entry();
      }
      std::free(entries_);
      entries_ = storage;
      capacity_ = grown;
    }
    new (&entries_[count_]) Entry{Standin::HostText(key), argument};
    ++count_;
  }
  if (observer) observer->ListRegistered(this, name, argument.get(), result);
  return result;
}

const HostString& ArgumentExpressionList::GetArgumentName(int32_t index) const noexcept {
  return entries_[index].name.Get();
}

INCObjectExpression* ArgumentExpressionList::GetArgumentExpression(int32_t index) const noexcept {
  return entries_[index].argument.get();
}

}  // namespace Halvo::Tolv
