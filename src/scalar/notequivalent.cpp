// NOTEQUIVALENT's frame (the rules: equivalence.h).

#include "scalar/dyadic.h"
#include "scalar/equivalence.h"

void installnotequivalent() {
  installdyadic<equivalencerules<notequivalentdegree, false>>(op::NOTEQUIVALENT);
}
