// The operators that run a function per element or per neighbourhood. Each is set by the module
// that builds it; until then the machine reports that it is not implemented.
#pragma once

#include <cstdint>

struct point;
struct symtab;

using structureoperator = point* (*)(point* function, symtab* symbols, point* locals,
                                     point* base, point* top, point* instruction, point* quads,
                                     int32_t level, int32_t processor);

extern structureoperator monadiceachoperator;
extern structureoperator maskoperator;
