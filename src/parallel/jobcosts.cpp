#include "parallel/jobcosts.h"

#include <initializer_list>

#include "core/instructions.h"
#include "parallel/coprocessor.h"

namespace {

// What an element costs a word, in cache, on the cheapest kind of element it takes (packed reals
// for most, integers or masks where those are cheaper), as the `handoff` section of bench/run.sh
// measures a family's words (the -i row over 10^5 elements less that over 10^4), rounded down:
// a cost set above a word's own posts jobs that lose, one set below only posts them later.
// The tests of an element's form alone, which read its flags.
constexpr double FORMTEST = 0.1;
// Adding, subtracting, a total of integers and the copies that move values as they stand.
constexpr double MOVING = 0.2;
// The monadic arithmetic a packed loop computes on reals: the negation, the reciprocal, the
// magnitude and the roundings (on integers most of them cost far more, or nothing).
constexpr double PACKEDLOOP = 0.4;
// Comparisons, identity and the fills: any function not named below.
constexpr double CHEAP = 0.5;
// A product, a quotient, a residue, a logical connective, a power (a square root is a packed
// loop), or a selection by a mask, whose copy moves the values kept.
constexpr double MULTIPLYING = 0.8;
// The rest of the monadic arithmetic, the larger and smaller of two, a scaling by a constant, a
// binomial of integers: a call of the element's rule per element.
constexpr double PERELEMENT = 5;
// A transcendental function per element.
constexpr double TRANSCENDENTAL = 8;

struct costtable {
  double cost[jobkind::COUNT];
  costtable() {
    for (double& c : cost) c = CHEAP;
    for (uint16_t f : std::initializer_list<uint16_t>{op::ADD, op::SUBTRACT, op::FIRST, op::REST, op::MIRROR, op::REVERSE,
                       op::CATENATE, op::RESHAPE, jobkind::INTEGERSUM})
      cost[f] = MOVING;
    for (uint16_t f : {op::MULTIPLY, op::DIVIDE, op::RESIDUE, op::POWER, op::AND, op::OR, op::NAND,
                       op::NOR, op::NOT, op::COMPRESS, op::COMPRESSLASTAXIS, op::REPLICATE})
      cost[f] = MULTIPLYING;
    for (uint16_t f : {op::ISBINARY, op::ISNUMBER, op::ISCARTESIAN, op::ISPOLAR}) cost[f] = FORMTEST;
    for (uint16_t f : {op::NEGATIVE, op::RECIPROCAL, op::MAGNITUDE, op::FLOOR, op::CEILING,
                       op::TRUNCATE})
      cost[f] = PACKEDLOOP;
    for (uint16_t f : {op::CONJUGATE, op::SIGNUM, op::DIRECTION, op::MAXIMUM, op::MINIMUM, op::DEG,
                       op::RAD, op::PITIMES, op::BINOMIAL})
      cost[f] = PERELEMENT;
    for (uint16_t f : {op::CIRCULAR, op::EXPONENTIAL, op::NATURALLOG, op::LOGARITHM,
                       op::FACTORIAL, op::POLAR, op::CARTESIAN})
      cost[f] = TRANSCENDENTAL;
    for (uint16_t f : {op::ROLL, op::RANDOM, op::BOOLEAN, op::PROBABLY, op::SEED, op::RANDOMISE})
      cost[f] = 0;
  }
};
const costtable table;

}  // namespace

double elementcost(uint16_t function) { return function < jobkind::COUNT ? table.cost[function] : 0; }
