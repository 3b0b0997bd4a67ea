#include "parallel/jobcosts.h"

#include <initializer_list>

#include "core/instructions.h"
#include "parallel/coprocessor.h"

namespace {

// Elements of cheap arithmetic, comparisons, logic and the structural copies, which read and
// write the 40-byte cells and little more: the cost of any function not named below.
constexpr double CHEAP = 1;
// A division or a short series per element.
constexpr double DIVIDING = 5;
// A transcendental function per element.
constexpr double TRANSCENDENTAL = 25;

struct costtable {
  double cost[jobkind::COUNT];
  costtable() {
    for (double& c : cost) c = CHEAP;
    for (uint16_t f : {op::DIVIDE, op::RESIDUE, op::RECIPROCAL, op::DIRECTION, op::DEG, op::RAD,
                       op::PITIMES})
      cost[f] = DIVIDING;
    for (uint16_t f : {op::CIRCULAR, op::EXPONENTIAL, op::NATURALLOG, op::POWER, op::LOGARITHM,
                       op::FACTORIAL, op::BINOMIAL, op::POLAR, op::CARTESIAN})
      cost[f] = TRANSCENDENTAL;
    for (uint16_t f : {op::ROLL, op::RANDOM, op::BOOLEAN, op::PROBABLY, op::SEED, op::RANDOMISE})
      cost[f] = 0;
  }
};
const costtable table;

}  // namespace

double elementcost(uint16_t function) { return function < jobkind::COUNT ? table.cost[function] : 0; }
