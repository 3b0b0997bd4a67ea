// IDENTICAL's frame and the family's install (the rules: identical.h).

#include "scalar/dyadic.h"
#include "scalar/identical.h"

void installidentity() {
  installdyadic<identityrules<false>>(op::IDENTICAL);
  installnotidentical();
}
