// The stand-in engine's hook for a simulated host: it takes over RefObject::unref and hears of
// the argument lists that the plug-in builds. Not part of the host interface.
#pragma once

#include <velbrook.h>

namespace Halvo::Tolv::Standin {

class RefObserver {
 public:
  virtual ~RefObserver() = default;
  // Called instead of the default count-down-and-destroy for every unref while installed.
  virtual void Unref(RefObject* object) = 0;
  virtual void ListCreated(ArgumentExpressionList* list) = 0;
  virtual void ListRegistered(ArgumentExpressionList* list, const HostString& name,
                              INCObjectExpression* argument, bool result) = 0;
  virtual void ListDestroyed(ArgumentExpressionList* list) = 0;
};

VELBROOK_API void SetRefObserver(RefObserver* observer) noexcept;
VELBROOK_API RefObserver* GetRefObserver() noexcept;

}  // namespace Halvo::Tolv::Standin
