// An include that the layer check refuses in the host declarations (checked as
// host/common/velbrook.h).
#include "frame/host_memory.h"
