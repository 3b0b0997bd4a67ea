// LESS's frame and the family's install (the rules: order.h).

#include "scalar/dyadic.h"
#include "scalar/order.h"

void installorder() {
  installdyadic<orderrules<lessorder>>(op::LESS);
  installnotgreater();
  installnotless();
  installgreater();
}
