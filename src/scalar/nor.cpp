// NOR's frame (the rules: logic.h).

#include "scalar/dyadic.h"
#include "scalar/logic.h"

void installnor() { installdyadic<norrules>(op::NOR); }
