// Nested runs of translated text, shared by executed text, the terminal and the file
// instructions: translating from a stream or from character text, and running a translated
// sentence at the next level; EXECUTE of text (executetext, instructionset.h).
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
// The characters of the text value p (ischaracters) as a C string with a blank and a full stop
// added, so that its last sentence always ends; let go of with std::free. 27 when storage is
// refused.
char* textof(const point* p);
