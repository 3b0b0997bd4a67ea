// NOTGREATER's frame (the rules: order.h).

#include "scalar/dyadic.h"
#include "scalar/order.h"

void installnotgreater() { installdyadic<orderrules<notgreaterorder>>(op::NOTGREATER); }
