// Structural copies of cells that hold no block, over the workers: a large copy is cut into
// slices as a scalar job is, each slot making its slice of the plan (core/copyplans.h), and joined
// before the instruction goes on, so that its result is whole before an operand gives up a cell.
// Nothing fails once posted: the result's storage is made before.
#pragma once

#include "core/copyplans.h"

// Makes positions [0, n) of `plan`, in slices posted by `instruction` when worth posting, else
// here. Counting returns the mask's kept items (UINT64_MAX when an element is not an integer)
// and leaves each slot the items kept before its slice, which the selection that follows, over
// the same items and so cut alike, starts after.
uint64_t runcopy(const copyplan& plan, uint64_t n, point* instruction);

// The worker kernel of every structural copy: its slot's slice of the posted plan.
void copykernel(point** argument, point* instruction, point* quads, uint32_t slot,
                int64_t* state);
