/*
 * Empties a result slot that holds something; a null slot pointer or an empty slot is left alone.
 */
#include "controller/method.h"

namespace Halvo::TolvStandard {

bool ResetControllerStateMethod::Execute(void*, SmartPointer<INCObject>, SmartPointer<INCObject>,
                                         SmartPointer<INCObject>* result) {
  if (result && *result) *result = nullptr;
  return true;
}

}  // namespace Halvo::TolvStandard
