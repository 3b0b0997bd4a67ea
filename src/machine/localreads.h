// The steps of a local slot's value and the instruction after it that reads it, the value read
// where the slot holds it (the marks SLOTRANK, SLOTFIRST, SLOTOPENED, SLOTSECOND, SLOTPICKS and
// SLOTPICKSFIRST, core/point.h).
#pragma once

#include "machine/machine.h"

// The step the slot's point (a.pc) is marked with, where nothing watches the run: the value the
// points give pushed, as their push, the instruction's case and the drop of the copy pushed
// would leave it, and the points counted as the loop counts them. What the step still has to go
// on with after a rank's pair under CHECK (a.pc at the CHECK): the slot's `then`, whose decision
// the caller takes (0 after any other read); -1, with nothing done, where the points must run as
// they stand: a job posted, no room for the push, a slot of no value or beyond the frame, an
// operand the instruction refuses or that the step would have to make a block for that the
// thread does not keep.
int slotread(activation& a);
