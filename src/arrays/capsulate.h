// Conversions between numbers and characters and between real vectors and hypercomplex scalars,
// and the reserved GROUP. Each rewrites the top of the stack in place (through nested values,
// which are converted in the free stack slots above it); *top never moves.
#pragma once

struct point;

void enascii(point** top, point* instruction, point* quads);
void deascii(point** top, point* instruction, point* quads);
void encapsulate(point** top, point* instruction, point* quads);
void decapsulate(point** top, point* instruction, point* quads);
// Always refuses with 994, leaving the stack as it was.
void group(point** top, point* instruction, point* quads);
