#include "translator/pairmarks.h"

#include "core/elements.h"
#include "core/instructions.h"

namespace {

// An instruction point as the translator writes it, with no condition mark and no postfix word
// folded into it.
bool plaininstruction(const point& p) {
  return p.rank == OPERATOR && p.flags == ISOPERATOR && p.opcode < INSTRUCTIONCOUNT;
}

// An instruction of the one class a pair function is registered for: a scalar function of two
// operands whose class check demands both, refuses an OPERATOR point among them and joins for
// none (registerdyadic holds every pair to it). The run asks for the pair function itself.
bool dyadicscalar(const point& p) {
  if (!plaininstruction(p)) return false;
  const uint16_t cls = Types[p.opcode];
  return elementwiseclass(cls) && classarguments(cls) == 2 && demandedoperands(cls) == 2 &&
         refusesoperators(cls) && Joins[p.opcode] == joins::none;
}

// A constant scalar of one plain integer, real or character, with no name and no word's hidden
// operand, and no flag besides its kind's: such a constant passes every pair's test of
// plainness but for the rules' own refusal of a kind (characters), which the pair still reads
// from its flags. A condition mark is such a flag: the step that reads the value before the
// constant would skip the mark's decision.
bool markable(const point& p) {
  if (p.rank != 0 || p.elements != 1 || !p.data_pointer) return false;
  const dataelement& e = cellat(p, 0);
  if (e.attributes & (NAMED | HIDDEN)) return false;
  const uint32_t flags = p.flags;
  switch (e.kind) {
    case INTEGER: return flags == (ISSCALAR | HASINTEGER);
    case REAL: return flags == (ISSCALAR | HASREAL);
    case ASCII: return flags == (ISSCALAR | HASASCII);
    default: return false;
  }
}

}  // namespace

void markpairs(point* first, const point* end) {
  for (point* p = first; p < end; ++p) {
    if (!markable(*p) || !dyadicscalar(p[1])) continue;
    // p[1] is an instruction, so p[2] is a point of the programme at the latest its last.
    const bool checked = plaininstruction(p[2]) && p[2].opcode == op::CHECK;
    p->pairing = checked ? PAIRS | CHECKS : PAIRS;
  }
}
