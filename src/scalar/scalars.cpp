#include "scalar/scalars.h"

// One install function per family source.
void installaddsub();
void installpower();

void installscalars() {
  installaddsub();
  installpower();
}
