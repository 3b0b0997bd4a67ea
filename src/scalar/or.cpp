// OR's frame (the rules: logic.h).

#include "scalar/dyadic.h"
#include "scalar/logic.h"

void installor() { installdyadic<orrules>(op::OR); }
