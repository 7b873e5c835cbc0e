// Later generation: the host string is dunmere's own.
#pragma once

#include <dunmere.h>
