// Debugging printers of points and blocks, to standard output.
#pragma once

#include <cstdint>

#include "core/refderef.h"

void detail_type(const char* prefix, uint32_t flags);
void type(uint32_t flags);
int64_t refr(const void* payload);   // the block's count, -777 for none
void* refer(const void* payload);    // the block's header, or none
void at(const point* p);
