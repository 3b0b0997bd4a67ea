#include "translator/pairmarks.h"

#include <algorithm>
#include <cstring>

#include "core/elements.h"
#include "core/plainscalar.h"
#include "core/instructions.h"

namespace {

// An instruction point as the translator writes it, with no condition mark and no postfix word
// folded into it.
bool plaininstruction(const point& p) {
  return p.rank == OPERATOR && p.flags == ISOPERATOR && p.opcode < INSTRUCTIONCOUNT;
}

// An instruction whose primitive takes part in a pair's step (its row's last column in
// core/instructions.def): its installed row holds every entry such a step calls, so that the run
// finds each there without asking whether it is.
bool dyadicscalar(const point& p) {
  return plaininstruction(p) && Pairsteps[p.opcode] != pairsteps::none;
}

// Such an instruction whose results are truth values, whose pair takes the CHECK after it too.
bool checked(const point& p) {
  return plaininstruction(p) && Pairsteps[p.opcode] == pairsteps::checks;
}

// A constant scalar of one plain integer, real or character, with no name and no word's hidden
// operand, and no flag besides its kind's: such a constant passes every pair's test of
// plainness but for the rules' own refusal of a kind (characters), which the pair still reads
// from its flags. A condition mark is such a flag: the step that reads the value before the
// constant would skip the mark's decision.
bool markable(const point& p) {
  constexpr uint32_t kinds = HASINTEGER | HASREAL | HASASCII;
  if (!plainscalar<~(ISSCALAR | kinds)>(&p)) return false;
  const int32_t kind = cellat(p, 0).kind;
  return (kind == INTEGER || kind == REAL || kind == ASCII) && p.flags == (ISSCALAR | kindflag(kind));
}

bool operatorof(const point& p, uint16_t opcode) { return p.rank == OPERATOR && p.opcode == opcode; }

// A constant marked to run with the instruction after it (PAIRS or PAIRCHECK).
bool paired(const point& p) { return p.rank == 0 && (p.step & PAIRS); }

// A label marked to run with the conditioned JUMP after it (JUMPSYES, JUMPSNO) that bears the
// same condition mark as that JUMP: skipped or run with it under one condition, as a CHECK's
// step decides them both at once.
bool jumpsas(const point& p) {
  if (p.rank != LABEL || (p.step != JUMPSYES && p.step != JUMPSNO) || !(p.flags & CONDITIONAL))
    return false;
  return ((p.flags & YES) != 0) == (p.step == JUMPSYES);
}

// A slot's point whose slot every run of the programme finds in its frame of `frame` slots and
// arguments (framed): the step that reads it there reads it by its index, with no test.
bool inframe(const point& p, int64_t frame) { return p.slotindex && p.slotindex <= frame; }

// A slot's value conditioned, in the frame, or a plain constant conditioned (markable but for
// its condition mark), and after it the IF_YES or IF_NO of the end of the body or of a RETURN
// under the same condition mark: the value is the run's result where they run, and neither runs
// where they do not.
bool returnsvalue(const point* p, int64_t frame) {
  const uint32_t mark = p[0].flags & (CONDITIONAL | YES);
  if (!(mark & CONDITIONAL)) return false;
  if (p[0].rank == LOCALVARIABLE) {
    if (p[0].flags != (ISLOCAL | ISVARIABLE | mark) || !inframe(p[0], frame)) return false;
  } else {
    point plain = p[0];
    plain.flags &= ~mark;
    if (plain.rank != 0 || !markable(plain)) return false;
  }
  const point& end = p[1];
  if (!operatorof(end, mark & YES ? op::IF_YES : op::IF_NO) ||
      end.flags != (ISOPERATOR | mark))
    return false;
  return end.aux == op::RETURN || end.aux == op::FUNCTIONEND;
}

// How the step of the constant p, marked so, goes on after its instruction (its `then`), from
// the marks of the instruction and the point after it: the end, a name (a call's commonest
// operand, or the call) that bears no condition mark and stores nothing back, or the CHECK.
uint8_t constantthen(const point* p) {
  if (p->step == PAIRS) {
    if (p[1].step == ENDS) return THENENDS;
    const point& name = p[2];
    return name.rank == VARIABLE && !(name.flags & CONDITIONAL) && name.step != NAMESTORE
               ? THENNAMES
               : 0;
  }
  const uint8_t decides = p[2].step;
  if ((decides & ~(DECIDESYES | DECIDESENDS | DECIDESJUMPS | DECIDESVALUE)) != DECIDES)
    return THENCHECK;
  return static_cast<uint8_t>(THENCHECK | THENDECIDES | (decides & DECIDESYES ? THENYES : 0) |
                              (decides & DECIDESENDS ? THENENDS : 0) |
                              (decides & (DECIDESJUMPS | DECIDESVALUE) ? THENJUMPS : 0));
}

// The step the plain instruction p begins with the points after it; 0 for none. An instruction
// that carries a text, a comment's, is none of them.
uint8_t instructionstep(const point* at, int64_t frame) {
  const point& p = at[0];
  const point& next = at[1];
  if (!plaininstruction(p) || p.data_pointer) return 0;
  switch (p.opcode) {
    case op::SWAP: return paired(next) ? SWAPPAIR : 0;
    case op::DUPLICATE: return paired(next) ? DUPLICATEPAIR : 0;
    case op::CHECK:
      // next is no end of the programme here, so the point after it is one of the programme.
      if (returnsvalue(at + 1, frame))
        return static_cast<uint8_t>(DECIDES | DECIDESVALUE | (next.flags & YES ? DECIDESYES : 0));
      if (jumpsas(next))
        return static_cast<uint8_t>(DECIDES | DECIDESJUMPS |
                                    (next.step == JUMPSYES ? DECIDESYES : 0));
      if ((!operatorof(next, op::IF_YES) && !operatorof(next, op::IF_NO)) ||
          next.aux == CONDITIONALCALL)
        return 0;
      return static_cast<uint8_t>(
          DECIDES | (next.opcode == op::IF_YES ? DECIDESYES : 0) |
          (next.aux == op::RETURN || next.aux == op::FUNCTIONEND ? DECIDESENDS : 0));
    default:
      return dyadicscalar(p) && (operatorof(next, op::FUNCTIONEND) || operatorof(next, op::RETURN))
                 ? ENDS
                 : 0;
  }
}

// An instruction as the translator writes it (plaininstruction) with no comment's text, of
// `opcode` and `aux`.
bool plainword(const point& p, uint16_t opcode, uint16_t aux) {
  return plaininstruction(p) && !p.data_pointer && p.opcode == opcode && p.aux == aux;
}

// The step a slot's value at `at` begins with the instructions after it that read it where the
// slot holds it: its RANK, its FIRST, its FIRST ELEMENT, its REST and the FIRST ELEMENT after
// that, RAVEL and CATENATE after it or after its FIRST; 0 for none. Where at[1] is an
// instruction, at[2] is a point of the programme, and so on.
uint8_t slotread(const point* at) {
  if (plainword(at[1], op::RAVEL, 0) && plainword(at[2], op::CATENATE, 0)) return SLOTJOINS;
  if (plainword(at[1], op::FIRST, 0) && plainword(at[2], op::RAVEL, 0) &&
      plainword(at[3], op::CATENATE, 0))
    return SLOTFIRSTJOINS;
  if (plainword(at[1], op::RANK, 0)) return SLOTRANK;
  // at[2] is marked already (markpairs).
  if (plainword(at[1], op::FIRST, 0)) return at[2].step == PAIRCHECK ? SLOTFIRSTCHECKS : SLOTFIRST;
  if (plainword(at[1], op::FIRST, op::FIRST)) return SLOTOPENED;
  if (plainword(at[1], op::REST, 0) && plainword(at[2], op::FIRST, op::FIRST)) return SLOTSECOND;
  return 0;
}

// A slot's value as written, with no condition mark: the point of `slot`'s, if given.
bool plainslot(const point& p, const point* slot = nullptr) {
  if (p.rank != LOCALVARIABLE || p.flags != (ISLOCAL | ISVARIABLE)) return false;
  return !slot || (p.slotindex == slot->slotindex && cellat(p, 0).integer == cellat(*slot, 0).integer);
}

// The step the slot's value at `at`, before the programme's last point `end`, begins as the
// selection of its elements by their indices: `&a &a SHAPE INTERVAL &b`, a comparison and
// COMPRESS (SLOTPICKS), or `&b FIRST` in place of `&b` (SLOTPICKSFIRST), each point as written;
// 0 for none.
uint8_t picksbyindex(const point* at, const point* end) {
  if (end - at < 7 || !plainslot(at[0]) || !plainslot(at[1], at) ||
      !plainword(at[2], op::SHAPE, 0) || !plainword(at[3], op::INTERVAL, 0) || !plainslot(at[4]))
    return 0;
  const bool first = plainword(at[5], op::FIRST, 0);
  if ((first && end - at < 8) || !plainword(at[first ? 7 : 6], op::COMPRESS, 0)) return 0;
  for (uint16_t comparison : {op::LESS, op::NOTGREATER, op::EQUIVALENT, op::NOTLESS, op::GREATER,
                              op::NOTEQUIVALENT})
    if (plainword(at[first ? 6 : 5], comparison, 0)) return first ? SLOTPICKSFIRST : SLOTPICKS;
  return 0;
}

// The step a name's, a slot's or a label's point p begins with the points after it; 0 for none.
// A name or a slot conditioned is none: only a label's step takes its condition mark with it;
// nor is a slot's value before a pair outside the `frame` every run finds (inframe).
uint8_t namestep(const point* at, int64_t frame) {
  const point& p = at[0];
  const point& next = at[1];
  if (p.rank != LABEL && (p.flags & CONDITIONAL)) return 0;
  switch (p.rank) {
    case VARIABLE:
      if (paired(next)) return next.step == PAIRCHECK ? NAMECHECK : NAMEPAIR;
      if (dyadicscalar(next)) return NAMEOPERAND;
      // The points after this one are marked already (markpairs).
      return next.rank == VARIABLE && next.step == NAMEOPERAND ? NAMESOPERANDS : 0;
    case LOCALVARIABLE:
      if (paired(next)) return inframe(p, frame) ? uint8_t{SLOTPAIR} : 0;
      return slotread(at);
    case ADDRESS:
    case LOCALADDRESS:
      if (next.rank != OPERATOR || next.flags != ISOPERATOR) return 0;
      return next.opcode == op::SET ? SETS : next.opcode == op::ASSIGN ? ASSIGNS : 0;
    case LABEL:
      if (next.rank != OPERATOR || !next.flags) return 0;
      if (next.opcode == op::JUMP) return JUMPS;
      if (next.aux != op::JUMP) return 0;
      return next.opcode == op::IF_YES ? JUMPSYES : next.opcode == op::IF_NO ? JUMPSNO : 0;
    default: return 0;
  }
}

// Whether the name's point p, whose value begins a pair (NAMEPAIR), is followed after the pair
// by an address of the same name and scope marked SETS, before the programme's last point
// `end`: the pair's result is stored back into the name the value came from.
bool storesback(const point* p, const point* end) {
  if (namestep(p, 0) != NAMEPAIR || p + 3 >= end) return false;
  const point& address = p[3];
  return address.rank == ADDRESS && address.step == SETS && address.scope == p->scope &&
         p->name && address.name && std::strcmp(p->name, address.name) == 0;
}

}  // namespace

void markpairs(point* first, const point* end, int64_t frame) {
  // From the last point back: the points a step goes on with are marked before the point that
  // begins it, whose `then` their marks tell.
  for (ptrdiff_t at = end - first - 1; at >= 0; --at) {
    point* p = first + at;
    if (p->rank == OPERATOR) p->step = instructionstep(p, frame);
    else if (p->rank < 0)
      if (storesback(p, end)) p->step = NAMESTORE;
      else if (const uint8_t picks = picksbyindex(p, end)) p->step = picks;
      else p->step = namestep(p, frame);
    else if (markable(*p) && dyadicscalar(p[1]))
      // p[1] is an instruction, so p[2] is a point of the programme at the latest its last.
      p->step = checked(p[1]) && plaininstruction(p[2]) && p[2].opcode == op::CHECK ? PAIRCHECK
                                                                                   : PAIRS;
    else continue;
    if (paired(*p)) p->then = constantthen(p);
    else if (p->step == DUPLICATEPAIR || p->step == SWAPPAIR || p->step == SLOTPAIR)
      p->then = p[1].then;
    else if (p->step == SLOTPICKS || p->step == SLOTPICKSFIRST) {
      // picksbyindex found the point after the COMPRESS in the programme.
      const point& after = p[p->step == SLOTPICKS ? 7 : 8];
      p->then = plainword(after, op::CATENATE, 0)  ? THENJOINS
                : plainword(after, op::REVERSE, 0) ? THENREVERSES
                                                   : 0;
    } else if (p->step == SLOTRANK || p->step == SLOTFIRSTCHECKS)
      // p[1] is RANK or FIRST, so p[2] is a point of the programme.
      p->then = p[2].step == PAIRCHECK ? p[2].then : 0;
  }
}

void marktargets(point* first, const point* end) {
  // The END point after the body's end is its last position, counted from 1.
  const int64_t last = end - first + 2;
  for (point* p = first; p < end; ++p) {
    if (p->rank != LABEL || (p->step != JUMPS && p->step != JUMPSYES && p->step != JUMPSNO))
      continue;
    const point* value = p->body;
    const bool position = value && value->flags && value->rank == 0 && value->data_pointer &&
                          cellat(*value, 0).kind == INTEGER && cellat(*value, 0).integer >= 1 &&
                          cellat(*value, 0).integer <= std::min<int64_t>(last, UINT16_MAX);
    p->target = position ? static_cast<uint16_t>(cellat(*value, 0).integer) : 0;
  }
}

void markopening(const point* first, point* end, const point& f) {
  end->discards = operatorof(*first, op::DISCARD);
  const int64_t slots = localsof(f);
  const int64_t arguments = f.arguments;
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
  bool inplace = stores && stores == arguments;
  for (uint16_t j = 0; inplace && j < stores; ++j) inplace = into[j] == arguments - 1 - j;
  end->inplace = inplace;
  f.body[0].opening = end->context || arguments < 0 ? OPENSAPART
                      : slots == 0                   ? OPENSPLAIN
                      : inplace && slots == arguments ? OPENSINPLACE
                                                     : OPENSAPART;
}
