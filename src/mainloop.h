// The read-translate-run cycle of the interpreter.
#pragma once

#include <cstdio>

// One pass of the main loop: prompts unless quiet, translates the next sentence of `in` and
// runs it at level 0 on the environment. The loop goes on while endprocess is clear: ENDPROCESS
// sets it, and so does the end of the input when the translation that met it was abandoned
// (storage refused for the point that ends the input, say): nothing more can come to be run.
void mainpass(FILE* in, bool quiet);
