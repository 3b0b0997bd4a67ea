// The making of the environment the main loop runs sentences in: the large symbol table and
// its basic context, the system variables and the operand stack, all held in `interp`.
#pragma once

#include "core/refderef.h"
#include "core/symtab.h"

constexpr int STACKPOINTS = 16584;


// Installs every folder's instructions and worker kernels into the dispatch and the kernel
// registry, in the order of the folders (machine, arrays, io, scalar): each folder's install
// registers, beside each instruction, the kernel its jobs run. Once, at start-up, before any
// worker starts.
void installfolders();

// Makes it afresh; false when storage runs out.
bool environment();
// Releases everything it holds, and forgets it, so that nothing it held stays reachable.
void releaseenvironment();

// Raises the soft limit of a resource of the process (getrlimit's) to its hard limit, and keeps
// the limit then in force; a refusal is reported on standard error and leaves `keep` as it was.
// The stack's is raised so at start-up, by the interpreter and the fuzz harness alike: a walk
// over a value nested as deep as a value can be needs it.
void raiselimit(int resource, double& keep);
