// GREATER's frame (the rules: order.h).

#include "scalar/dyadic.h"
#include "scalar/order.h"

void installgreater() { installdyadic<orderrules<greaterorder>>(op::GREATER); }
