// The structural primitives and operators as the entry installs them: after the machine's own
// cases, before the scalar primitives (installfolders, environment.h).
#pragma once

// Installs every instruction of the folder into the dispatch, each with the worker kernel its
// jobs run: the array instructions' own (arrays.cpp) and the modules' below.
void installarrays();

void installcollect();     // collect.cpp
void installeach();        // monadiceach.cpp
void installmask();        // mask.cpp
void installremembered();  // remembered.cpp
void installstructure();   // structure.cpp: INTERVAL, the capsulations, GROUP, the reductions
