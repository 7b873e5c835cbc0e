// Includes that the layer check refuses in a subsystem's source (checked as parser/scanner.cpp).
#include "sim/sim.h"
#include "dunmere_control.h"
#include "velbrook_control.h"
#include <sim.h>
#include "tests/plugin_harness.h"
#include "../conformance/machine.h"
#include "exports/exports.h"
