// STRONGNAND's frame (the rules: stronglogic.h).

#include "scalar/dyadic.h"
#include "scalar/stronglogic.h"

void installstrongnand() { installdyadic<strongrules<strongnegatedconjunction>>(op::STRONGNAND); }
