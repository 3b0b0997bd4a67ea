#include "coprocessor.h"

// The main thread's record stands alone until start-up makes one record per slot.
static coprorec mainrecord{};
coprorec to_coprocessors;
coprorec* from_coprocessor = &mainrecord;
sem_t* coprocess;
sem_t* mainprocess;
uint32_t processors = 1;
uint32_t cpus = 1;
int64_t MIN_PARALLEL = 1001;
thread_local uint32_t threadslot;
