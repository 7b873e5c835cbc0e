// The plug-in's only exports, which the host binds by name after loading the library. They hand
// out objects from the host allocator that the host owns from then on and destroys through their
// interfaces.
#pragma once

#include <velbrook.h>

#define KESTRIN_EXPORT extern "C" __attribute__((visibility("default")))

// 0: the parser, the command registry and the method registry are stored, in this order, each
// before the next is allocated. 2: an out pointer is null; nothing is allocated or written.
// 4: an object was not obtained; its out pointer holds null, the others their objects.
KESTRIN_EXPORT int CreateMachineObjects(Halvo::Tolv::IProgramParser** parser,
                                        Halvo::Tolv::ICommandMapper** commands,
                                        Halvo::Tolv::IMethodMapper** methods);

// 0: a controller state with an empty lastJointName is stored. 2: the out pointer is null.
// 4: no memory; the out pointer holds null.
KESTRIN_EXPORT int CreateChannelObjects(Halvo::Tolv::IControllerState** state);

// The exports' types, for a host that binds them by name.
using CreateMachineObjectsFunction = decltype(&CreateMachineObjects);
using CreateChannelObjectsFunction = decltype(&CreateChannelObjects);
