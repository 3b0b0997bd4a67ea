// STRONGAND's frame and the family's install (the rules: stronglogic.h).

#include "scalar/dyadic.h"
#include "scalar/stronglogic.h"

void installstronglogic() {
  installdyadic<strongrules<strongconjunction>>(op::STRONGAND);
  installstrongor();
  installstrongnand();
  installstrongnor();
}
