// The scalar primitives' registration: every family's function and worker kernel.
#pragma once

void installscalars();
