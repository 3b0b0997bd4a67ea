// STRONGNOR's frame (the rules: stronglogic.h).

#include "scalar/dyadic.h"
#include "scalar/stronglogic.h"

void installstrongnor() { installdyadic<strongrules<strongnegateddisjunction>>(op::STRONGNOR); }
