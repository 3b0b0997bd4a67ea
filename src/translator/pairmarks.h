// The marks of a whole programme's constants that may run as one step with the points after
// them (a point's `pairing`, core/point.h), written once as the programme is finished, so that
// the run reads one field of the constant where it would test the points after it at every push.
#pragma once

#include "core/point.h"

// Marks the constants among the points from `first` up to `end`, the programme's last point (its
// END point, or its body's end), which is no constant.
void markpairs(point* first, const point* end);
