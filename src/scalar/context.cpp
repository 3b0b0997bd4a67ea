#include "scalar/context.h"

thread_local point* scratchend;
