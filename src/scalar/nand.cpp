// NAND's frame (the rules: logic.h).

#include "scalar/dyadic.h"
#include "scalar/logic.h"

void installnand() { installdyadic<nandrules>(op::NAND); }
