// An include that the layer check refuses in the base (checked as frame/messages.h).
#include "commands/command.h"
