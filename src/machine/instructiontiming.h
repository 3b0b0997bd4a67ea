// The timing reports: the instruction-timing report at exit and the timing line of option -t.
#pragma once

#include "core/instructions.h"

// The report of the options -i, -if, -is and -it, to standard output.
void timingreport();

// The timing line of option -t, to standard output: the time since prevtime; restarts the
// interval.
void writetime(int32_t kind, int32_t opcode);
