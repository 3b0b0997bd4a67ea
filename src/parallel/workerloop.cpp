// The worker loop: each worker waits for a job, runs its slice and posts its completion.

#include <cmath>
#include <cstring>

#include "core/instructions.h"
#include "core/keptblocks.h"
#include "core/random.h"
#include "parallel/coprocessor.h"
#include "core/exception.h"

// Filled before any worker starts; read-only while they run.
static workerkernel kernels[INSTRUCTIONCOUNT];

void registerkernel(uint16_t opcode, workerkernel kernel) {
  if (opcode < INSTRUCTIONCOUNT) kernels[opcode] = kernel;
}

workerkernel kernelof(uint16_t opcode) { return opcode < INSTRUCTIONCOUNT ? kernels[opcode] : nullptr; }

static dataelement element(int32_t kind, uint16_t form) {
  dataelement e{};
  e.kind = kind;
  e.form = form;
  return e;
}

// start + i * step, without turning a start of an infinite step into NaN at i = 0.
static double along(double start, uint64_t i, double step) {
  return i ? start + static_cast<double>(i) * step : start;
}

const latticelayout* layoutof(int32_t kind) {
  static const latticelayout complexes{2, 2, 12, 17, 2, 2};
  static const latticelayout quaternions{4, 1, 11, 16, 3, 4};
  static const latticelayout octonions{8, 0, 16, 24, 5, 8};
  switch (kind) {
    case COMPLEX: return &complexes;
    case QUATERNION: return &quaternions;
    case OCTONION: return &octonions;
    default: return nullptr;
  }
}

static void store(dataelement& e, int32_t kind, const double* v) {
  switch (kind) {
    case COMPLEX: e.complex[0] = v[0], e.complex[1] = v[1]; break;
    case QUATERNION: std::memcpy(e.quaternion, v, 4 * sizeof(double)); break;
    default: {
      auto* o = newblockof<double>(8);
      std::memcpy(o, v, 8 * sizeof(double));
      e.octonion = o;
    }
  }
}

// Lattice elements [first, last]: axis 0 varies fastest, the last axis takes what is left.
static double filllattice(const intervalslot* b, int32_t kind, uint16_t form, int32_t rank,
                          dataelement* out, int64_t first, int64_t last) {
  const latticelayout* l = layoutof(kind);
  if (!l || rank < l->minrank || rank > l->maxrank) return 0;
  uint64_t extent[8], at[8] = {};
  for (int a = 0; a < rank - 1; ++a) {
    double x = b[l->extent + a].real;
    if (!(x >= 1 && x < 18446744073709551616.0)) return 0;
    extent[a] = static_cast<uint64_t>(x);
  }
  auto j = static_cast<uint64_t>(first);
  for (int a = 0; a < rank - 1; ++a) at[a] = j % extent[a], j /= extent[a];
  at[rank - 1] = j;
  double v[8] = {};
  for (int c = 0; c < rank; ++c) v[c] = along(b[l->start + c].real, at[c], b[l->step + c].real);
  const dataelement made = element(kind, form);  // as in the numeric fill below
  for (int64_t k = first; k <= last; ++k) {
    out[k] = made;
    store(out[k], kind, v);
    // The odometer: a wrapped axis returns to its start and carries into the next.
    int a = 0;
    ++at[0], v[0] += b[l->step].real;
    while (a < rank - 1 && at[a] == extent[a]) {
      at[a] = 0, v[a] = b[l->start + a].real;
      ++a;
      ++at[a], v[a] += b[l->step + a].real;
    }
  }
  return static_cast<double>(last - first + 1) * (kind == COMPLEX ? 2 : rank);
}

double fillinterval(const intervalslot* b, int32_t kind, uint16_t form, int32_t rank,
                    dataelement* out, int64_t first, int64_t last) {
  if (!b || first > last) return 0;
  switch (kind) {
    // Each element is stored whole from one made before the loop, then given its value: one
    // built anew for every element goes through memory and costs more than the fill itself.
    case INTEGER: {
      const dataelement made = element(INTEGER, form);
      // Unsigned arithmetic wraps where a signed progression would overflow.
      uint64_t v = static_cast<uint64_t>(b[2].integer) +
                   static_cast<uint64_t>(first) * static_cast<uint64_t>(b[12].integer);
      for (int64_t k = first; k <= last; ++k, v += static_cast<uint64_t>(b[12].integer)) {
        out[k] = made;
        out[k].integer = static_cast<int64_t>(v);
      }
      return 0;
    }
    case REAL: {
      const dataelement made = element(REAL, form);
      double v = along(b[2].real, static_cast<uint64_t>(first), b[12].real);
      for (int64_t k = first; k <= last; ++k, v += b[12].real) {
        out[k] = made;
        out[k].real = v;
      }
      return static_cast<double>(last - first + 1);
    }
    default: return filllattice(b, kind, form, rank, out, first, last);
  }
}

static void intervalslice(threadrecord& own, uint32_t slot) {
  const jobrecord& job = to_coprocessors;
  slice s = jobslice(slot);
  if (s.first > s.last) return;
  const intervaljob& fill = job.interval;
  countflops(fillinterval(fill.parameters, fill.kind, fill.form, fill.rank, job.output, s.first,
                          s.last));
  own.kinds = kindflag(fill.kind);
}

// Runs the job's action; false for the stop job. Nothing escapes: a failure is left in the
// worker's own record for the join.
static bool act(threadrecord& own, point* instruction, uint32_t slot, int64_t* state) {
  const jobrecord& job = to_coprocessors;
  uint16_t f = jobfunction(instruction);
  try {
    switch (f) {
      case op::SEED: SEED_PRNGS(slot, state, seedvalue(job.argument)); break;
      case op::RANDOMISE: SEED_PRNGS(slot, state, -1); break;
      case op::INTERVAL: intervalslice(own, slot); break;
      case op::ENDPROCESS: return false;
      default:
        if (workerkernel kernel = kernelof(f)) {
          point* argument = job.argument;
          kernel(&argument, instruction, job.quads, slot, state);
        } else {
          slice_failed(993, jobslice(slot).first);
        }
    }
  } catch (const pelmar_error& e) {
    slice_failed(e.code, jobslice(slot).first);
  }
  return true;
}

void vector_coprocessor(point* quads, int32_t level, uint32_t slot) {
  (void)quads;  // kernels take the job's system variables
  (void)level;
  threadkeeping keeping;  // what the worker keeps goes back as its loop ends
  threadslot = slot;
  flopsink = &from_coprocessor[slot].jobflops;
  onworker = true;
  int64_t state = 0;
  SEED_PRNGS(slot, &state, -1);
  threadrecord& own = from_coprocessor[slot];
  for (bool running = true; running;) {
    while (sem_wait(&coprocess[slot]) != 0) {
    }
    own.jobflops = 0;
    own.joboperations = 0;
    own.kinds = 0;
    own.error = 0;
    point* instruction = &to_coprocessors.instruction;
    // The join counts the job's flops, once it knows the job completed.
    if (instruction->rank == OPERATOR) running = act(own, instruction, slot, &state);
    sem_post(&mainprocess[slot]);
  }
}
