// The steps of a local slot's value and the instruction after it, the value read where the slot
// holds it (the SLOT marks, core/point.h). Out of the run's loop, which keeps its own way.
#pragma once

#include "machine/machine.h"

// The step the slot's point (a.pc) is marked with, where nothing watches the run, leaving what
// the points would. Gives the slot's `then` after a rank's pair under CHECK (a.pc at the CHECK),
// for the caller to decide, 0 after any other read, and -1, with nothing done, where the points
// must run as they stand (a job posted, no room, no value, a refused operand, a block the thread
// does not keep).
int slotread(activation& a);
