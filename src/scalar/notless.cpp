// NOTLESS's frame (the rules: order.h).

#include "scalar/dyadic.h"
#include "scalar/order.h"

void installnotless() { installdyadic<orderrules<notlessorder>>(op::NOTLESS); }
