/*
 * Spells a point, be it a value, an operator, a function or a name, as text built from its
 * content, for use as a key. TOAddr allocates the buffer and TOAddr1 picks the form by flags and
 * rank; nested points go back through TOAddr1 with the same buffer and a running length. That
 * shared buffer may move whenever it grows. Numbers are written in base 16 with the characters
 * from @ to O. resultkey joins the keys of the arguments and of the function into one string that
 * the caller owns.
 */
#include "core/contentkeys.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/instructions.h"
#include "core/math.h"
#include "core/printer.h"

namespace {

// 2^63 is the first double past the int64_t range; the strict comparison in keyintegral keeps the
// later casts defined.
constexpr double TWO63 = 9223372036854775808.0;
constexpr uint16_t PLAINIF = 65531;  // aux of an IF_YES or IF_NO that conditions no instruction
constexpr size_t PERELEMENT = 136;   // first buffer bytes per element of the value

char digit(unsigned d) { return static_cast<char>('@' + d); }

// NaN and the infinities fail the first comparison. Negative zero passes and so gets the key of 0.
bool keyintegral(double x) { return std::fabs(x) < TWO63 && x == std::trunc(x); }


// The key being written: every append first makes room, so nothing lands past the capacity.
struct writer {
  // A reference, so that a buffer moved by a nested writer is seen by the outer one too.
  keybuffer& key;
  size_t length;

  // The extra byte leaves space for the terminating zero. The returned pointer holds only until
  // the next call, since Reallocate may move the text.
  char* room(size_t bytes) {
    if (length + bytes + 1 > key.capacity) {
      size_t grown = key.capacity + 1024;
      if (grown < length + bytes + 1) grown = length + bytes + 1;
      key.text = static_cast<char*>(Reallocate(key.text, grown));
      key.capacity = grown;
    }
    return key.text + length;
  }
  void put(const char* s, size_t n) {
    std::memcpy(room(n), s, n);
    length += n;
  }
  void put(const char* s) { put(s, std::strlen(s)); }
  void put(char c) { put(&c, 1); }
  void integer(int64_t v) { length += static_cast<size_t>(itox(room(NUMBERROOM), v)); }
  void real(double v) { length += static_cast<size_t>(realtox(room(NUMBERROOM), v)); }
  void code(unsigned opcode) {
    if (opcode < INSTRUCTIONCOUNT) put(Addressnames[opcode], 2);
  }
  void nested(const point& p, int nesting) { length = TOAddr1(p, nesting, key, length); }

  void operatorpoint(const point& p);
  void function(const point& p, int nesting);
  void hypercomplex(const dataelement& e);
  void elements(const point& p, int nesting);
  void condition(const point& p);
  void tail(const point& p);
};

// Reductions, scans and the outer product of the four commonest functions have codes of their own.
const char* fusedcode(const point& p) {
  if (p.opcode != op::OUTERPRODUCT && (p.opcode < op::SCAN || p.opcode > op::REDUCE)) return nullptr;
  switch (p.aux) {
    case op::ADD: return "sU";
    case op::MULTIPLY: return "pR";
    case op::AND: return "aL";
    case op::OR: return "aN";
    default: return nullptr;
  }
}

void writer::operatorpoint(const point& p) {
  // Codes start at an even offset: with 5 characters written, a space goes in at 5 and the code at
  // 6.
  if (length % 2) put(' ');
  const char* text = reinterpret_cast<const char*>(p.data_pointer);
  uint16_t o = p.opcode;
  if (const char* fused = fusedcode(p)) {
    put(fused, 2);
  } else if (o == op::OUTERPRODUCT || (o >= op::SCAN && o <= op::REDUCENWISELASTAXIS)) {
    code(p.aux);
    code(o);
  } else if (o == op::MASK) {
    if (p.aux) code(p.aux);
    code(o);
  } else if ((o == op::IF_YES || o == op::IF_NO) && p.aux != PLAINIF) {
    // The conditioned instruction goes ahead of the condition, and a nonzero inner one ahead of
    // both.
    if (p.inneraux) code(p.inneraux);
    code(p.aux);
    code(o);
  } else if (o == op::CHECK || o == op::NOOP) {
    if (o == op::CHECK) code(o);
    if (text) put(text, p.elements);
  } else {
    code(o);
  }
}

void writer::function(const point& p, int nesting) {
  if (p.body && localsof(p) > 0) {
    put("vA");
    integer(localsof(p));
  }
  switch (p.arguments) {
    case 0: put("nI"); break;
    case 1: put("mO"); break;
    case 2: put("dY"); break;
    case 3: put("tR"); break;
    default:
      if (p.arguments < 0) {
        put("fU");
      } else {
        put("aR");
        integer(p.arguments);
        put("fU");
      }
  }
  // The walk starts at the body's second point and stops at the first with zero flags, so the list
  // must end with such a point. The deeper nesting puts quotes round text constants.
  if (p.body)
    for (const point* q = p.body + 1; q->flags; ++q) nested(*q, nesting + 1);
  put(';');
  if (p.flags & ISOPERATOR) put("oP");
}

// Components up to the last one that is not exactly 0, POLAR values as modulus and angles.
void writer::hypercomplex(const dataelement& e) {
  static const char cartesian[] = "ijklmno";
  static const char polar[] = "pqrstuv";
  double c[8] = {};
  int n = e.kind == COMPLEX ? 2 : e.kind == QUATERNION ? 4 : 8;
  if (e.kind == COMPLEX) std::memcpy(c, e.complex, sizeof(e.complex));
  else if (e.kind == QUATERNION) std::memcpy(c, e.quaternion, sizeof(e.quaternion));
  else if (e.octonion) std::memcpy(c, e.octonion, 8 * sizeof(double));
  bool angles = e.form == POLAR;
  if (angles) {
    if (n == 2) polarcomplex(c, c);
    else if (n == 4) polarquat(c, c);
    else polarocto(c, c);
  }
  // The first component stays even when it is 0. A Cartesian quaternion 1, 0, 2, 0 stops at index
  // 2 and gives \Ai@jB. The kind is not written, so a complex number and a quaternion that differ
  // only in trailing zeros can share a spelling.
  int last = n - 1;
  while (last > 0 && c[last] == 0) --last;
  put('\\');
  if (e.form == NUMBER) put('#');
  real(c[0]);
  for (int k = 1; k <= last; ++k) {
    put((angles ? polar : cartesian)[k - 1]);
    real(c[k]);
  }
}

void writer::elements(const point& p, int nesting) {
  for (uint32_t i = 0; i < p.elements; ++i) {
    const dataelement e = cellvalue(p, i);
    switch (e.kind) {
      case SUBARRAY:
        put('(');
        if (e.subarray) nested(*e.subarray, nesting + 1);
        put(')');
        break;
      case ASCII: {
        char quoted[3] = {'\'', static_cast<char>(e.ascii), '\''};
        put(quoted, 3);
        break;
      }
      case UNICODE: {
        char hex[8];
        put(hex, static_cast<size_t>(std::snprintf(hex, sizeof hex, "'%X'", e.unicode)));
        break;
      }
      case INTEGER:
        put('\\');
        integer(e.integer);
        break;
      case REAL:
        put('\\');
        // NaN and the infinities are taken out first because rtox would give NaN and positive
        // infinity the same text, a zero scale without digits.
        if (std::isnan(e.real)) {
          put('X');
        } else if (std::isinf(e.real)) {
          put(e.real > 0 ? "Z" : "-Z");
        } else if (keyintegral(e.real)) {
          integer(static_cast<int64_t>(e.real));  // as the integer's key; the element stays real
        } else {
          length += static_cast<size_t>(rtox(room(NUMBERROOM), e.real));
        }
        break;
      case COMPLEX: case QUATERNION: case OCTONION:
        hypercomplex(e);
        break;
      default:
        put("??? ");
    }
  }
}

void writer::tail(const point& p) {
  // The shape tells apart arrays with the same elements: 2 by 3 adds [$B$C], 3 by 2 adds [$C$B].
  if (!(p.flags & ISSCALAR) && p.rank >= 2 && p.shape_pointer) {
    put('[');
    for (int32_t a = 0; a < p.rank; ++a) {
      put('$');
      integer(p.shape_pointer[a].integer);
    }
    put(']');
  }
  condition(p);
}

// The condition a point of a function body runs under, after a constant and after a name, an
// address, a local or a label address alike: bodies that differ in it have different keys.
void writer::condition(const point& p) {
  if (p.flags & CONDITIONAL) put(p.flags & YES ? "?y" : "?n");
}

}  // namespace

// Digits run from lowest to highest: 26 is 1A in hexadecimal and gives JA, and -1 gives -A.
int itox(char* out, int64_t value) {
  int n = 0;
  uint64_t m = static_cast<uint64_t>(value);
  if (value < 0) {
    out[n++] = '-';
    // Negating in uint64_t also works for the lowest int64_t, whose magnitude does not fit the
    // signed type.
    m = 0 - m;
  }
  do {
    out[n++] = digit(m & 0xF);
    m >>= 4;
  } while (m);
  out[n] = 0;
  return n;
}

// Writes a scale, a colon, an optional minus and digits from the highest down. For 2.5 the
// logarithm is about 0.92, so the scale is 0; 2.5 / 16 = 0.15625 then yields the digits 2 and 8,
// and the text is @:BH.
int rtox(char* out, double value) {
  // Zero, NaN and the infinities have no exponent and no digits: realtox never sends them here.
  double m = std::isfinite(value) ? std::fabs(value) : 0;
  // Only near the binary exponent, as the logarithm is truncated before the division; dividing by
  // 2^(e + 4) still brings m below 1, so each digit stays under 16.
  int64_t e = m > 0
                  ? static_cast<int64_t>(std::trunc(std::trunc(std::log(m)) / 0.6931471805599453))
                  : 0;
  int n = itox(out, e);
  out[n++] = ':';
  if (value < 0) out[n++] = '-';
  // ldexp keeps scales beyond the double range exact where a computed power of two would overflow.
  m = std::ldexp(m, static_cast<int>(-(e + 4)));
  // Sixteen digits hold all 53 bits of a double even when the first digit is 0.
  for (int k = 0; k < 16 && m != 0; ++k) {
    double d = std::trunc(16 * m);
    out[n++] = digit(static_cast<unsigned>(d));
    m = 16 * m - d;
  }
  out[n] = 0;
  return n;
}

int realtox(char* out, double value) {
  if (std::isnan(value)) return static_cast<int>(std::strlen(std::strcpy(out, "X")));
  if (std::isinf(value)) return static_cast<int>(std::strlen(std::strcpy(out, value > 0 ? "" : "-")));
  if (keyintegral(value)) return itox(out, static_cast<int64_t>(value));
  return rtox(out, value);
}

size_t TOAddr1(point p, int nesting, keybuffer& key, size_t length) {
  writer w{key, length};
  if (p.flags & ISEMPTY) {
    w.put('.');
  } else if (p.rank < 0) {
    switch (p.rank) {
      case LOCALVARIABLE: case LOCALADDRESS:
        w.put(p.rank == LOCALVARIABLE ? "&" : "@&");
        w.integer(p.data_pointer ? cellat(p, 0).integer + 1 : 1);
        w.condition(p);
        break;
      case ADDRESS: case LABEL:
        w.put('@');
        // The space marks where the name ends.
        w.put(p.name ? p.name : "");
        w.put(' ');
        w.condition(p);
        break;
      case VARIABLE:
        w.put(scopemark(p.scope));
        w.put(p.name ? p.name : "");
        w.put(' ');
        w.condition(p);
        break;
      case UNUSED: w.put('X'); break;
      case INVALID: w.put('Y'); break;
      case OPERATOR: w.operatorpoint(p); break;
      case FUNCTION: w.function(p, nesting); break;
      default: break;
    }
  } else if (!p.data_pointer) {
    w.put("$.");
  } else if ((p.flags & HASASCII) && !(p.flags & (COMPLEXED | STRUCTURED))) {
    // Characters stand bare at nesting 0 and are quoted inside another key.
    if (nesting) w.put('\'');
    for (uint32_t i = 0; i < p.elements; ++i) w.put(static_cast<char>(cellvalue(p, i).ascii));
    if (nesting) w.put('\'');
    w.tail(p);
  } else {
    bool scalar = p.flags & ISSCALAR;
    if (scalar) w.put('`');
    else if (p.depth) w.put('(');
    w.elements(p, nesting);
    if (scalar) w.put(")`");
    else if (p.depth) w.put(')');
    w.tail(p);
  }
  *w.room(0) = 0;
  // The terminating zero is not counted, so the next append overwrites it.
  return w.length;
}

char* TOAddr(point p, int nesting) {
  // Only a first guess, since room grows the buffer; the added 1 keeps it above zero for a point
  // without elements.
  size_t first = PERELEMENT * (static_cast<size_t>(p.elements) + 1);
  keybuffer key{static_cast<char*>(newblock(first)), first};
  size_t length = TOAddr1(p, nesting, key, 0);
  return static_cast<char*>(Reallocate(key.text, length + 1));
}

// Clears ISPROBABLE on the arguments and lists their indices in probables. On success the flags
// stay cleared and the list tells the caller which they were; on an exception they are set again
// here.
char* resultkey(point* args, int n, const point& f, std::vector<int>& probables) {
  struct keyhold {
    char* key = nullptr;
    ~keyhold() { release(key); }
    void append(char* more) {  // takes `more` over
      // Releases the appended string even if stringcat throws.
      keyhold part{more};
      char* joined = stringcat(key, more);
      release(key);
      key = joined;
    }
  } held;
  try {
    held.key = stringdup("");
    for (int i = 0; i < n; ++i) {
      // Recorded before the flag is cleared, so that a push_back that throws leaves this flag set.
      if (args[i].flags & ISPROBABLE) probables.push_back(i);
      args[i].flags &= ~ISPROBABLE;
      held.append(TOAddr(args[i], 0));
    }
    held.append(TOAddr(f, 0));
  } catch (...) {
    for (int i : probables) args[i].flags |= ISPROBABLE;
    throw;
  }
  char* key = held.key;
  // Without this the destructor of held would release the string being returned.
  held.key = nullptr;
  return key;
}
