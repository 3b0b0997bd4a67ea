#include "translator/pairmarks.h"

#include <algorithm>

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

bool operatorof(const point& p, uint16_t opcode) { return p.rank == OPERATOR && p.opcode == opcode; }

// The step the plain instruction p begins with `next`, the point after it (see `following`).
uint8_t following(const point& p, const point& next) {
  bool marked;
  uint8_t mark;
  switch (p.opcode) {
    case op::SWAP:
    case op::DUPLICATE:
      marked = next.rank == 0 && (next.pairing & PAIRS);
      mark = PAIRED;
      break;
    case op::CHECK:
      marked = (operatorof(next, op::IF_YES) || operatorof(next, op::IF_NO)) &&
               next.aux != CONDITIONALCALL;
      mark = static_cast<uint8_t>(DECIDES | (next.opcode == op::IF_YES ? ONYES : 0) |
             (next.aux == op::RETURN || next.aux == op::FUNCTIONEND ? ENDS : 0));
      break;
    default:
      marked = operatorof(next, op::FUNCTIONEND) || operatorof(next, op::RETURN);
      mark = ENDS;
      break;
  }
  return marked ? mark : 0;
}

// The step a name's, a slot's or a label's point p begins with `next`, the point after it (see
// `step`).
uint8_t stepof(const point& p, const point& next) {
  switch (p.rank) {
    case VARIABLE:
    case LOCALVARIABLE: return next.rank == 0 && (next.pairing & PAIRS) ? uint8_t{PAIRED} : 0;
    case ADDRESS:
    case LOCALADDRESS:
      if (next.rank != OPERATOR || next.flags != ISOPERATOR) return 0;
      return next.opcode == op::SET ? SETS : next.opcode == op::ASSIGN ? ASSIGNS : 0;
    case LABEL:
      if (next.rank != OPERATOR || !next.flags) return 0;
      if (next.opcode == op::JUMP) return JUMPS;
      if (next.aux != op::JUMP) return 0;
      return next.opcode == op::IF_YES ? JUMPS | ONYES : next.opcode == op::IF_NO ? JUMPS | ONNO : 0;
    default: return 0;
  }
}

bool stepped(const point& p) {
  const int32_t r = p.rank;
  return r == VARIABLE || r == LOCALVARIABLE || r == ADDRESS || r == LOCALADDRESS || r == LABEL;
}

// The instructions that have a `following`: the field is theirs alone, as no other point of
// theirs uses it (an instruction that carries a text, a comment's, keeps its count of characters
// there, and is none of them).
bool follows(const point& p) {
  if (!plaininstruction(p) || p.data_pointer) return false;
  const uint16_t o = p.opcode;
  return o == op::SWAP || o == op::DUPLICATE || o == op::CHECK || dyadicscalar(p);
}

}  // namespace

void markpairs(point* first, const point* end) {
  for (point* p = first; p < end; ++p) {
    if (!markable(*p) || !dyadicscalar(p[1])) continue;
    // p[1] is an instruction, so p[2] is a point of the programme at the latest its last.
    const bool checked = plaininstruction(p[2]) && p[2].opcode == op::CHECK;
    p->pairing = checked ? PAIRS | CHECKS : PAIRS;
  }
  // The instructions' steps, once the constants they may begin with are marked.
  for (point* p = first; p < end; ++p) {
    if (follows(*p)) p->following = following(*p, p[1]);
    else if (stepped(*p)) p->step = stepof(*p, p[1]);
  }
}

void markstores(const point* first, point* end, const point& header) {
  const int64_t slots = header.locals;
  const int64_t arguments = header.arguments;
  uint16_t stores = 0;
  int64_t into[MAXSTORES];
  for (const point* p = first; p + 1 < end && stores < MAXSTORES && stores < arguments; p += 2) {
    // A slot's address as written, with no condition mark, and the plain SET after it.
    if (p->rank != LOCALADDRESS || p->flags != (ISLOCAL | ISADDRESS) || p->step != SETS) break;
    const int64_t slot = cellat(*p, 0).integer;
    if (slot < 0 || slot >= slots || std::find(into, into + stores, slot) != into + stores) break;
    into[stores++] = slot;
  }
  end->stores = stores;
}
