// MAXIMUM's frame (the rules: minmax.h).

#include "scalar/dyadic.h"
#include "scalar/minmax.h"

void installmaximum() { installdyadic<choicerules<larger>>(op::MAXIMUM); }
