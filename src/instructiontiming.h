// Per-instruction timing rows: time, squared time, element operations, floating-point operations.
#pragma once

#include "Instructions.h"

enum { TIMING_TIME, TIMING_SQUARED, TIMING_OPERATIONS, TIMING_FLOPS };
inline double InstructionTiming[INSTRUCTIONCOUNT][4];

// The report of the options -i, -if, -is and -it, to standard output.
void timingreport();
