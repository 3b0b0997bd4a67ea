// Nested runs of translated text, shared by executed text, the terminal and the file
// instructions: translating from a stream and running a translated sentence at the next level.
#pragma once

#include <cstdio>

#include "machine/machine.h"

// Translates one sentence from the stream into code (CODEPOINTS points) with interrupt and
// quit ignored meanwhile; the points written, or 0 when the translation was abandoned.
int64_t translatefrom(point* code, activation& a, FILE* in, int32_t mode);
// Runs a translated sentence at the next level over the stack above base, then joins and
// releases it, also when an error abandons the sentence; the time spent is left out of the
// instruction's own. The caller has found the run nestable before it read the sentence.
void runsentence(activation& a, point* code, point* locals, point* base);
