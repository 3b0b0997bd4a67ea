/*
 * Prints a point and its blocks to standard output for someone debugging the interpreter. `at` is
 * the full picture: the flags through `type` and `detail_type`, then rank, counts, name or shape,
 * the hold counts through `refr`, and last the value as `disass` lists it. The value is not
 * changed, but `interp.PrintOut` is written on the way.
 */
#include "core/debugprint.h"

#include <cstring>

#include "core/exception.h"
#include "core/printer.h"

void detail_type(const char* prefix, uint32_t flags) {
  static const struct {
    uint32_t bit;
    const char* name;
  } names[] = {
      {ISVARIABLE, "ISVARIABLE"},     {ISLOCAL, "ISLOCAL"},
      {ISADDRESS, "ISADDRESS"},       {ISFUNCTION, "ISFUNCTION"},
      {INOUT, "INOUT"},               {COMPLEXED, "COMPLEXED"},
      {GLOBAL, "GLOBAL"},             {GLOBALCHANGE, "GLOBALCHANGE"},
      {STRUCTURED, "STRUCTURED"},     {HASASCII, "HASASCII"},
      {HASUNICODE, "HASUNICODE"},     {HASINTEGER, "HASINTEGER"},
      {HASREAL, "HASREAL"},           {HASCOMPLEX, "HASCOMPLEX"},
      {HASQUATERNION, "HASQUATERNION"}, {HASOCTONION, "HASOCTONION"},
      {HASFUNCTION, "HASFUNCTION"},   {ISSCALAR, "ISSCALAR"},
      {ISONEELEMENT, "ISONEELEMENT"}, {ISVECTOR, "ISVECTOR"},
      {ISARRAY, "ISARRAY"},           {ISSTRUCTURE, "ISSTRUCTURE"},
      {ISEMPTY, "ISEMPTY"},           {HASFILE, "HASFILE"},
      {ISPROBABLE, "ISPROBABLE"},     {SAMERANK, "SAMERANK"},
      {LEFTSCALAR, "LEFTSCALAR"},     {CONDITIONAL, "CONDITIONAL"},
      {ISOPERATOR, "ISOPERATOR"},
  };
  std::printf(" %s", prefix);
  if (flags == 0) std::fputs(" END", stdout);
  // Names come out in table order, and a bit without a row prints nothing. YES is such a bit: it
  // shows just as the word after CONDITIONAL.
  for (const auto& n : names) {
    if (!(flags & n.bit)) continue;
    std::printf(" %s", n.name);
    if (n.bit == CONDITIONAL) std::fputs(flags & YES ? " YES" : " NO", stdout);
  }
  std::fputs("\n", stdout);
  // Flushed at once, so that the line is out even if what is looked at next brings the process
  // down.
  std::fflush(stdout);
}

void type(uint32_t flags) { detail_type("", flags); }

int64_t refr(const void* payload) { return payload ? blockcount(payload) : -777; }

void* refer(const void* payload) { return payload ? headerof(payload) : nullptr; }

void at(const point* p) {
  type(p->flags);
  if (p->rank < 2)
    std::printf("%s", rankname(p->rank));
  else
    std::printf("rank %d", p->rank);
  if (p->rank == FUNCTION)
    std::printf(" arguments %d, locals %d,", p->arguments, p->body ? localsof(*p) : 0);
  else
    std::printf(" depth %d,", p->depth);
  std::printf(" elements %d ", static_cast<int>(p->elements));
  if (p->flags & (ISVARIABLE | ISADDRESS | ISFUNCTION | ISOPERATOR)) {
    if (p->name) std::printf("%s\n", p->name);
  } else {
    std::fputs(" shape: [ ", stdout);
    // A value without a shape block, such as a scalar with a null `shape_pointer`, skips the loop
    // and shows empty brackets.
    for (int32_t k = 0; p->shape_pointer && k < p->rank; ++k)
      std::printf("%ld ", static_cast<long>(p->shape_pointer[k].integer));
    std::fputs("]\n", stdout);
  }
  // A local address points into the operand stack, which is no block.
  bool stackslot = p->rank == ADDRESS && (p->flags & ISLOCAL);
  std::printf("refr(data_pointer) %ld, refr(shape_pointer) %ld",
              static_cast<long>(stackslot ? -777 : refr(p->data_pointer)),
              static_cast<long>(refr(p->shape_pointer)));
  if (p->flags == 0) {
    if (p->shape_pointer)
      std::printf(", refr(shape_pointer) %ld\n", static_cast<long>(refr(p->shape_pointer)));
    else
      std::fputs(", refr(shape_pointer) NONE\n", stdout);
  }
  // PrintOut is 1 for the length of the listing and 0 after it, whatever it held before the call.
  interp.PrintOut = 1;
  disass(stdout, "\n", *p, 0, 1);
  interp.PrintOut = 0;
  std::fputs("\n\n", stdout);
}
