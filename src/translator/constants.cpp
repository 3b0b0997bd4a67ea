#include "translator/constants.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/exception.h"
#include "core/reshape.h"
#include "core/printer.h"
#include "translator/tokens.h"

namespace {

uint8_t subvector;  // open nested levels inside the top-level vector constant
int32_t depth;      // the deepest nesting reached since the top-level "("
std::vector<int64_t> extents;  // the shape list being read

struct named {
  const char* word;
  int32_t kind;
  uint16_t form;
  double value;  // the integer constants are exact in a double
};

const named constants[] = {
    {"#PI", REAL, NUMBER, 3.141592653589793},       {"#pi", REAL, NUMBER, 3.141592653589793},
    {"#2PI", REAL, NUMBER, 6.283185307179586},      {"#2pi", REAL, NUMBER, 6.283185307179586},
    {"#PI_2", REAL, NUMBER, 1.5707963267948966},    {"#pi_2", REAL, NUMBER, 1.5707963267948966},
    {"#PI_4", REAL, NUMBER, 0.7853981633974483},    {"#pi_4", REAL, NUMBER, 0.7853981633974483},
    {"#1_PI", REAL, NUMBER, 0.3183098861837907},    {"#1_pi", REAL, NUMBER, 0.3183098861837907},
    {"#2_PI", REAL, NUMBER, 0.6366197723675814},    {"#2_pi", REAL, NUMBER, 0.6366197723675814},
    {"#2_SQRTPI", REAL, NUMBER, 1.1283791670955126}, {"#2_SQRTpi", REAL, NUMBER, 1.1283791670955126},
    // These two lie one unit in the last place below the nearest doubles, as they always have.
    {"#SQRT2", REAL, NUMBER, 1.414213562373095},    {"#SQRT3", REAL, NUMBER, 1.7320508075688772},
    {"#SQRT1_2", REAL, NUMBER, 0.7071067811865476}, {"#1_SQRT2", REAL, NUMBER, 0.7071067811865476},
    {"#E", REAL, NUMBER, 2.718281828459045},        {"#e", REAL, NUMBER, 2.718281828459045},
    {"#EULER", REAL, NUMBER, 2.718281828459045},    {"#NAPIER", REAL, NUMBER, 2.718281828459045},
    {"#LOG2E", REAL, NUMBER, 1.4426950408889634},   {"#LOG2e", REAL, NUMBER, 1.4426950408889634},
    {"#LOG10E", REAL, NUMBER, 0.4342944819032518},  {"#LOG10e", REAL, NUMBER, 0.4342944819032518},
    {"#LN2", REAL, NUMBER, 0.6931471805599453},     {"#LOGE2", REAL, NUMBER, 0.6931471805599453},
    {"#LOGe2", REAL, NUMBER, 0.6931471805599453},   {"#LN10", REAL, NUMBER, 2.3025850929940455},
    {"#LOGE10", REAL, NUMBER, 2.3025850929940455},  {"#LOGe10", REAL, NUMBER, 2.3025850929940455},
    {"#ATANH", INTEGER, CIRCULAR, -7},  {"#ACOSH", INTEGER, CIRCULAR, -6},
    {"#ASINH", INTEGER, CIRCULAR, -5},  {"#SQRTX2m1", INTEGER, CIRCULAR, -4},
    {"#ATAN", INTEGER, CIRCULAR, -3},   {"#ACOS", INTEGER, CIRCULAR, -2},
    {"#ASIN", INTEGER, CIRCULAR, -1},   {"#SQRT1mX2", INTEGER, CIRCULAR, 0},
    {"#END", INTEGER, CIRCULAR, 0},     {"#SIN", INTEGER, CIRCULAR, 1},
    {"#COS", INTEGER, CIRCULAR, 2},     {"#TAN", INTEGER, CIRCULAR, 3},
    {"#SQRTX2p1", INTEGER, CIRCULAR, 4}, {"#SINH", INTEGER, CIRCULAR, 5},
    {"#COSH", INTEGER, CIRCULAR, 6},    {"#TANH", INTEGER, CIRCULAR, 7},
    {"T", INTEGER, BOOLEAN, 1},  {"#T", INTEGER, BOOLEAN, 1},  {"#TRUE", INTEGER, BOOLEAN, 1},
    {"F", INTEGER, BOOLEAN, 0},  {"#F", INTEGER, BOOLEAN, 0},  {"#FALSE", INTEGER, BOOLEAN, 0},
};

// The scanner accepts only the words of the table, with "-" only before the real ones.
const named& lookup(const char* word) {
  const char* bare = word[0] == '-' ? word + 1 : word;
  for (const named& c : constants)
    if (std::strcmp(c.word, bare) == 0) return c;
  std::abort();
}

void setvalue(dataelement& e, const named& c, bool negated) {
  if (c.kind == REAL)
    e.real = negated ? -c.value : c.value;
  else
    e.integer = static_cast<int64_t>(c.value);
}

// Appends one element to a vector under construction; the caller fills in its value.
dataelement& append(point* v, uint32_t kindbit) {
  if (kindbit != STRUCTURED && (v->flags & (KINDBITS | HASFILE) & ~kindbit)) v->flags |= COMPLEXED;
  v->flags |= kindbit;
  uint32_t n = v->elements + 1;
  v->data_pointer = roomfor(v->data_pointer, n);
  v->shape_pointer[0].integer = n;
  v->elements = n;
  v->last = static_cast<int32_t>(n - 1);
  dataelement& e = cellat(v, n - 1);
  e = dataelement{};
  return e;
}

// A nested level: the enclosing value is saved and the write position moves into a new box.
// The box joins the enclosing value only when the level is complete. The count of open levels
// must not wrap: a level past what it can count is refused (807), since the levels below would
// then never be completed.
void nest(point*& pc, point inner) {
  point* box = nullptr;
  try {
    if (subvector == UINT8_MAX || pcsp >= RETURNSTACKSIZE) exceptionjump(807);
    box = newbox(inner);
  } catch (...) {
    dropvalue(&inner);
    throw;
  }
  returnstack[pcsp] = returnentry{pc, pctop, funcvars, returnstack[pcsp - 1].symbols, box};
  ++pcsp;
  ++subvector;
  pc = box;
  pctop = box + 1;
}

}  // namespace

void resetvectors() {
  subvector = 0;
  depth = 0;
  extents.clear();
}

bool nestedliteral() { return subvector > 0; }

void abandonvectors() {
  for (; subvector > 0; --subvector) {
    point* box = returnstack[--pcsp].start;
    dropvalue(box);
    release(box);
  }
}

void named_constant(point* p, int32_t kind, uint16_t form, uint16_t attributes, const char* name) {
  p->rank = 0;
  p->depth = 0;
  p->first = p->last = 0;
  p->elements = 1;
  char* counted = stringdup(name);
  p->data_pointer = orrelease(counted, [] { return newdata(1); });
  dataelement& e = cellat(p, 0);
  e.kind = kind;
  e.form = form;
  e.attributes = attributes;
  e.name = counted;
}

// The elements of a flat array hold their names without counting them, so the names of the
// named constants are kept once, for the whole run, in blocks that are never freed.
static char* permanentname(const char* name) {
  static auto* names = new std::map<std::string, char*>;  // kept to the end of the run
  char*& kept = (*names)[name];
  if (!kept) {
    size_t n = std::strlen(name);
    kept = static_cast<char*>(permanentblock(n + 1));
    std::memcpy(kept, name, n);
  }
  return kept;
}

void named_vector_constant(point* p, uint32_t kindbit, int32_t kind, uint16_t form,
                           uint16_t attributes, const char* name) {
  dataelement& e = append(p, kindbit);
  e.kind = kind;
  e.form = form;
  e.attributes = attributes;
  e.name = permanentname(name);
}

void constant(point* p, int32_t kind) {
  p->rank = 0;
  p->depth = 0;
  p->first = p->last = 0;
  p->elements = 1;
  p->data_pointer = newdata(1);
  cellat(p, 0).kind = kind;
  cellat(p, 0).form = NUMBER;
}

void namedconstant(point*& pc, const char* word) {
  point* at = slot(pc);
  point p{};
  if (std::strcmp(word, "#NIL") == 0) {
    p = openlevel(ISVECTOR | ISEMPTY);
    p.depth = 0;
  } else {
    const named& c = lookup(word);
    p.flags = ISSCALAR | kindflag(c.kind);
    named_constant(&p, c.kind, c.form, NAMED, word);
    setvalue(cellat(p, 0), c, word[0] == '-');
  }
  *at = p;
  ++pc;
}

void namedelement(point* vector, const char* word) {
  const named& c = lookup(word);
  named_vector_constant(vector, kindflag(c.kind), c.kind, c.form, NAMED, word);
  setvalue(cellat(vector, vector->elements - 1), c, word[0] == '-');
}

void openvector(point*& pc, bool enclosure) {
  point* at = slot(pc);
  *at = openlevel(enclosure ? ISSCALAR : ISVECTOR);
  depth = 0;
  if (enclosure) nestvector(pc);
}

void numberelement(point* vector, char* text, converter convert) {
  dataelement e{};
  int error = convert(e, text);
  if (e.form == BINARY && e.kind == ASCII) {  // a vector holds every binary number as an integer
    int64_t v = e.ascii;
    e.ascii = 0;
    e.kind = INTEGER;
    e.integer = v;
  }
  placeconverted(e, [&] { append(vector, kindflag(e.kind)) = e; });
  if (error) exception(error, nullptr, vector);
}

void characterelement(point* vector, unsigned char c, uint16_t form) {
  dataelement& e = append(vector, HASASCII);
  e.kind = ASCII;
  e.form = form;
  e.ascii = c;
}

void nestvector(point*& pc) {
  bool enclosure = pc->flags & ISSCALAR;
  if (!(pc->flags & ISVECTOR) && pc->flags != ISSCALAR) exception(808, nullptr, nullptr);
  pc->flags |= ISSTRUCTURE | STRUCTURED;
  nest(pc, openlevel(ISVECTOR));
  if (!enclosure && depth < subvector) depth = subvector;
}

void neststring(point*& pc) {
  pc->flags |= STRUCTURED;
  nest(pc, openstring());
  if (depth < subvector) depth = subvector;
}

void closevector(point* vector) {
  fitdata(*vector);
  if (vector->elements == 0)
    vector->flags |= ISEMPTY | HASINTEGER;
  else if (vector->elements == 1 && !(vector->flags & ISSCALAR))
    vector->flags |= ISONEELEMENT;
}

// A short vector literal takes the shared shape of its extent (vectorshape) in place of the
// block its elements were counted in, so that what is made from it, and let go of, carries no
// shape block of its own.
static void shareshape(point& p) {
  if (p.rank != 1 || !(p.flags & ISVECTOR) || !p.shape_pointer || p.elements >= VECTORSHAPES ||
      blockcount(p.shape_pointer) != 1)
    return;
  release(p.shape_pointer);
  p.shape_pointer = vectorshape(p.elements);
}

after completeliteral(point*& pc) {
  shareshape(*pc);
  if (subvector == 0) {
    // A vector of plain numbers is held packed, as the words that make such vectors hold them,
    // so that a sentence's literals and its computed values meet in one layout.
    if ((pc->flags & KINDBITS) == HASINTEGER || (pc->flags & KINDBITS) == HASREAL)
      settlelayout(*pc);
    ++pc;
    return after::TOPLEVEL;
  }
  point* box = pc;
  // The box joins the enclosing value before its level is closed: should storage run out, the
  // level is still open and an abandoned translation lets it go.
  dataelement& e = append(returnstack[pcsp - 1].pc, STRUCTURED);
  e.kind = SUBARRAY;
  e.subarray = box;
  --subvector;
  --pcsp;
  pc = returnstack[pcsp].pc;
  pctop = returnstack[pcsp].pctop;
  if (pc->flags & ISSCALAR) {
    // An enclosure holds just the vector written inside it, and has its depth as ATOM keeps
    // the depth of what it encloses: the two make the same value.
    pc->depth = box->depth;
    ++pc;
    return after::TOPLEVEL;
  }
  // Each level is one deeper than the deepest value it holds.
  int16_t inner = box->depth < 1 ? 1 : box->depth;
  if (pc->depth < inner + 1) pc->depth = static_cast<int16_t>(inner + 1);
  return after::INVECTOR;
}

void beginshape() { extents.clear(); }

// An extent is read as an integer literal is; one outside the 64-bit range is refused.
void addextent(char* text) {
  fixsign(text);
  int64_t v;
  if (!exactinteger(text, v)) {
    exception(1100, nullptr, nullptr);
    return;
  }
  extents.push_back(v);
}

void endshape(point* literal) {
  point shape{};
  shape.rank = 1;
  shape.flags = ISVECTOR | HASINTEGER | (extents.empty() ? ISEMPTY : 0u);
  shape.elements = static_cast<uint32_t>(extents.size());
  shape.last = extents.empty() ? 0 : static_cast<int32_t>(extents.size() - 1);
  if (!extents.empty()) {
    shape.data_pointer = newdata(extents.size());
    for (size_t i = 0; i < extents.size(); ++i) {
      cellat(shape, i).kind = INTEGER;
      cellat(shape, i).form = NUMBER;
      cellat(shape, i).integer = extents[i];
    }
  }
  // A refused shape leaves the literal as it was written; the error has been reported. Storage
  // running out abandons the translation, which releases the literal but not this shape.
  extents.clear();
  try {
    if (reshape(literal, &shape, literal) != 0) {
      dropvalue(&shape);
      return;
    }
  } catch (...) {
    dropvalue(&shape);
    throw;
  }
  // A box inside another literal is cells, as every box is: one number's fill comes packed.
  if (nestedliteral()) ascells(*literal);
}

void finishliterals(point*& pc) {
  while (completeliteral(pc) == after::INVECTOR) closevector(pc);
}
