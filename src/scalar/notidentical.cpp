// NOTIDENTICAL's frame (the rules: identical.h).

#include "scalar/dyadic.h"
#include "scalar/identical.h"

void installnotidentical() { installdyadic<identityrules<true>>(op::NOTIDENTICAL); }
