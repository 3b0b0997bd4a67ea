#include "parallel/jobcosts.h"

#include <initializer_list>

#include "core/instructions.h"
#include "parallel/coprocessor.h"

namespace {

// What an element costs a word on packed reals (the cheapest kind for most), in cache, as the
// `handoff` section's words measure it: adding, subtracting, a total of integers and the copies
// that move values as they stand take a fifth of a nanosecond.
constexpr double MOVING = 0.2;
// Other arithmetic, comparisons, logic, the selections and the fills: any function not named
// below.
constexpr double CHEAP = 0.7;
// A division, a scaling or a short series per element.
constexpr double DIVIDING = 1;
// A transcendental function per element.
constexpr double TRANSCENDENTAL = 6;

struct costtable {
  double cost[jobkind::COUNT];
  costtable() {
    for (double& c : cost) c = CHEAP;
    for (uint16_t f : std::initializer_list<uint16_t>{op::ADD, op::SUBTRACT, op::FIRST, op::REST, op::MIRROR, op::REVERSE,
                       op::CATENATE, op::RESHAPE, jobkind::INTEGERSUM})
      cost[f] = MOVING;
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
