// STRONGOR's frame (the rules: stronglogic.h).

#include "scalar/dyadic.h"
#include "scalar/stronglogic.h"

void installstrongor() { installdyadic<strongrules<strongdisjunction>>(op::STRONGOR); }
