// EQUIVALENT's frame and the family's install (the rules: equivalence.h).

#include "scalar/dyadic.h"
#include "scalar/equivalence.h"

void installequivalence() {
  installdyadic<equivalencerules<equivalentdegree, true>>(op::EQUIVALENT);
  installnotequivalent();
}
