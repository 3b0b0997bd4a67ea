/*
 * Registers the scalar primitives by running each family's install function in turn; a family
 * declared here but not called in installscalars stays unregistered by it.
 */
#include "scalar/scalars.h"

// One install function per family source.
void installaddsub();
void installpower();
void installlogic();
void installorder();
void installidentity();
// Covers four primitives: it installs STRONGAND itself, then calls installstrongor,
// installstrongnand and installstrongnor, so those three need no call here.
void installstronglogic();
void installequivalence();
void installsign();
void installrounding();
void installexponential();
void installcircular();
void installmuldiv();
void installtruth();
void installforms();
void installrandom();
void installminmax();

void installscalars() {
  installaddsub();
  installpower();
  installlogic();
  installorder();
  installidentity();
  installstronglogic();
  installequivalence();
  installsign();
  installrounding();
  installexponential();
  installcircular();
  installmuldiv();
  installtruth();
  installforms();
  installrandom();
  installminmax();
}
