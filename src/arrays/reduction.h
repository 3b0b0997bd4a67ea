// Reductions along the first and the last axis: the items that differ only in that axis's index
// are combined, in a fixed order, by the dyadic scalar function whose opcode the instruction's aux
// holds. The result replaces the top of the stack; *top never moves. An error leaves the operand
// as it was.
#pragma once

struct point;

void reduce(point** top, point* instruction, point* quads);
void reducelastaxis(point** top, point* instruction, point* quads);
