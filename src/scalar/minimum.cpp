// MINIMUM's frame (the rules: minmax.h).

#include "scalar/dyadic.h"
#include "scalar/minmax.h"

void installminimum() { installdyadic<choicerules<smaller>>(op::MINIMUM); }
