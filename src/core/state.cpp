/*
 * Holds the storage of the interpreter's one shared record.
 */
#include "core/state.h"

// Static storage: plain counts and pointers without an initialiser start at zero.
interpreterstate interp;
