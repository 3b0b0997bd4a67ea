// Support routines: counted strings, times and the printer of values and code.
#pragma once

#include <cstdio>

#include "refderef.h"

char* stringdup(const char* text);
char* stringcat(const char* a, const char* b);
