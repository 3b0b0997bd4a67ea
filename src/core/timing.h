// The clock and the timing reports: the instruction-timing report at exit, the performance lines
// of a sentence and the timing line of option -t.
#pragma once

#include <cstdint>

#include "core/instructions.h"

// The wall clock, in seconds.
double clockseconds();

// The report of the options -i, -if, -is and -it, to standard output, with the floating-point
// work of each of the processor slots that were in use (their threads may have been stopped).
void timingreport(uint32_t slots);

// The timing line of option -t, to standard output: the time since prevtime; restarts the
// interval.
void writetime();

// The lines at the end of a top-level sentence, to standard output: the performance lines of
// options -p and -pp (the sentence's steps and elements and their rates), then the timing line.
void sentencereport();
