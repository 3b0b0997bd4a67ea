// AND's frame and the family's install (the rules: logic.h).

#include "scalar/dyadic.h"
#include "scalar/logic.h"

void installlogic() {
  installdyadic<andrules>(op::AND);
  installor();
  installnand();
  installnor();
}
