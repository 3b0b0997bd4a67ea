// The marks of a whole programme's points that may run as one step with the points after them
// (each point's `step`, core/point.h), written once as the programme is finished, so that the
// run reads one field of the point where it would test the points after it at every run of it.
#pragma once

#include "core/point.h"

// Marks the points from `first` up to `end`, the programme's last point (its END point, or its
// body's end), which is left unmarked. `frame`: the slots and arguments every run of the
// programme finds in its frame (framed), none for a sentence.
void markpairs(point* first, const point* end, int64_t frame = 0);
// The slots and arguments every run of the body of the function f finds in its frame: a function
// with slots of its own over its arguments, which every way of calling it gives it (one that has
// slots and would run over its caller's stack, REPEAT's, is refused), finds its slots and its
// arguments; any other, none it can be sure of.
inline int64_t framed(const point& f) {
  return localsof(f) > 0 && f.arguments >= 0 ? int64_t{localsof(f)} + f.arguments : 0;
}
// Writes the position each label of the body from `first` up to its FUNCTIONEND point `end`
// that is marked to run with its JUMP goes to (its `target`, core/point.h), once markpairs has
// marked the body: the label's value, where it is a position of the body (as JUMP would take
// it) up to 65,535; 0 for any other. A body's labels are its own table's, whose symbols no
// run rebinds.
void marktargets(point* first, const point* end);
// Writes how the body from `first` up to its FUNCTIONEND point `end` opens into that point, once
// markpairs has marked the body (core/point.h): the stores into slots it opens with (`stores`),
// whether they are in place (`inplace`), and whether it begins with a DISCARD (`discards`); and
// into its header how a call opens its frame (`opening`). `f` is its function's point, with the
// arguments, its body the header with the slots.
void markopening(const point* first, point* end, const point& f);
