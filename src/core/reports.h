// The banner, the build description and the internals report. Everything they tell is fixed when
// the program is built.
#pragma once

// The banner; plain storage that the caller prints and frees.
char* version();
// The platform, time and compiler command line of the build; plain storage that the caller frees.
char* system_architecture();
// The sizes of the records and the precisions of the numbers, to standard output.
void internals();
