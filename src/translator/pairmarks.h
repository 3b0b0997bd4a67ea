// The marks of a whole programme's points that may run as one step with the points after them
// (each point's `step`, core/point.h), written once as the programme is finished, so that the
// run reads one field of the point where it would test the points after it at every run of it.
#pragma once

#include "core/point.h"

// Marks the points from `first` up to `end`, the programme's last point (its END point, or its
// body's end), which is left unmarked.
void markpairs(point* first, const point* end);
// Counts the stores into slots that open the body from `first` up to its FUNCTIONEND point `end`
// into that point's `stores` (core/point.h), once markpairs has marked the body: `header` is
// its function's header, with the slots and the arguments.
void markstores(const point* first, point* end, const point& header);
