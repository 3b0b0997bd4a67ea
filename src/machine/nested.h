// Nested runs of translated text, for EXECUTE of text, the terminal and the file instructions.
#pragma once

#include <cstdio>

#include "machine/machine.h"

// One sentence from the stream into code (CODEPOINTS points), interrupt and quit ignored
// meanwhile; the points written, 0 when abandoned.
int64_t translatefrom(point* code, activation& a, FILE* in, int32_t mode);
// A translated sentence run at the next level over the stack above base, then joined and let go
// of, also when an error abandons it. The caller has found the run nestable.
void runsentence(activation& a, point* code, point* locals, point* base);
