// Element rules of NOT, BOOLEAN, LOGICAL, PROBABLY and CONTRADICTION: the conversions between
// truth values. Components are read as stored, whatever the form: a POLAR value's components
// are degrees like any others.
#include <cmath>

#include "core/instructions.h"
#include "core/random.h"
#include "scalar/monadic.h"
#include "scalar/truth.h"

namespace {

bool truthform(uint16_t f) { return f == BOOLEAN || f == LOGICAL; }

// A character's truth: a BINARY character's byte is true when it is not 0, any other character
// by its code.
bool truebyte(const dataelement& s) { return s.form == BINARY ? s.ascii != 0 : truecharacter(s); }

void putboolean(monadicresult& o, bool v, uint16_t attributes) {
  o.integer(v, BOOLEAN, attributes);
}

// A degree BOOLEAN cannot decide by its value, exactly one half or NaN, is decided by a draw.
bool tie(double x) {
  double y = degree(x);
  return y == 0.5 || y != y;
}

// BOOLEAN's decision of one degree: below one half 0, above it 1, a tie by a draw that differs
// from it, which sets the draw mark.
bool decide(monadicresult& o, double x) {
  double y = degree(x);
  if (y < 0.5) return false;
  if (y > 0.5) return true;
  double r;
  do r = static_cast<double>(PRNGS(o.state)) / PRNGS_SCALE;
  while (r == y);
  o.marked = true;
  return r < y;
}

// PROBABLY's decision of one degree: 1 with the degree's probability. 0 and 1 are decided without
// a draw; every draw counts one operation and the decision one more.
bool probable(monadicresult& o, double x) {
  double p = degree(x);
  o.flops(1);
  if (p == 0) return false;
  if (p == 1) return true;
  double u;
  do {
    u = static_cast<double>(PRNGS(o.state)) / PRNGS_SCALE;
    o.flops(1);
  } while (u == p);
  return u < p;
}

struct negation : monadicrules {
  template <elementtag T>
  static void rule(const dataelement& s, monadicresult& o) {
    if constexpr (std::same_as<T, Char>) {
      if (s.form != BINARY) return putboolean(o, !truecharacter(s), 0);
      o.fromsource();
      o.character(static_cast<unsigned char>(~s.ascii), s.form, unnamed(s.attributes));
    } else if constexpr (std::same_as<T, Int>) {
      if (s.form != BINARY) return putboolean(o, s.integer <= 0, 0);
      o.fromsource();
      o.integer(~s.integer, s.form, unnamed(s.attributes));
    } else if constexpr (std::same_as<T, Real>) {
      if (s.form == BINARY)
        o.real(std::bit_cast<double>(~std::bit_cast<uint64_t>(s.real)), BINARY,
               unnamedradians(s.attributes));
      else
        o.real(1.0 - degree(s.real), LOGICAL, 0);
    } else {
      double v[8];
      readcomponents<T>(s, v);
      // Quaternions and octonions marked as truth values are complemented as they stand.
      bool plain = !std::same_as<T, Cplx> && truthform(s.form);
      for (int i = 0; i < widthof<T>; ++i) v[i] = 1.0 - (plain ? v[i] : degree(v[i]));
      if constexpr (std::same_as<T, Cplx>) o.fromsource();
      o.number<T>(v, plain ? s.form : uint16_t{LOGICAL}, unnamed(s.attributes));
    }
  }
};

// BOOLEAN and LOGICAL share the rules of characters and integers; a number that is already of
// form BOOLEAN (LOGICAL too for LOGICAL) is kept whole, but an octonion, which is rewritten with
// its attributes masked.
template <class Numbers>
struct truthconversion : monadicrules {
  template <elementtag T>
  static void rule(const dataelement& s, monadicresult& o) {
    if constexpr (std::same_as<T, Char>) {
      putboolean(o, truebyte(s), 0);
    } else if constexpr (std::same_as<T, Int>) {
      if (s.form == BOOLEAN) return o.copy(s);
      putboolean(o, s.integer > 0, unnamedradians(s.attributes));
    } else {
      if (!std::same_as<T, Octo> && Numbers::kept(s.form)) return o.copy(s);
      double v[8];
      readcomponents<T>(s, v);
      Numbers::template convert<T>(s, o, v);
    }
  }
};

struct booleanrules {
  static bool kept(uint16_t f) { return f == BOOLEAN; }
  template <class T>
  static void convert(const dataelement& s, monadicresult& o, double v[8]) {
    uint16_t attributes = unnamedradians(s.attributes);
    if (s.form == BOOLEAN) return o.number<T>(v, BOOLEAN, attributes);  // an octonion
    for (int i = 0; i < widthof<T>; ++i) v[i] = decide(o, v[i]);
    // Once the operand has been drawn on, every element decided after is marked.
    if (o.marked) attributes |= RANDOMISED;
    if constexpr (std::same_as<T, Real>) {
      putboolean(o, v[0] != 0, attributes);
    } else {
      if constexpr (std::same_as<T, Cplx>) o.fromsource();
      o.number<T>(v, BOOLEAN, attributes);
    }
  }
};

struct logicalrules {
  static bool kept(uint16_t f) { return truthform(f); }
  template <class T>
  static void convert(const dataelement& s, monadicresult& o, double v[8]) {
    if (!truthform(s.form))
      for (int i = 0; i < widthof<T>; ++i) v[i] = degree(v[i]);
    if constexpr (std::same_as<T, Cplx>) o.fromsource();
    o.number<T>(v, LOGICAL, unnamedradians(s.attributes));
  }
};

struct boolean : truthconversion<booleanrules> {
  static constexpr bool random = true;
  static constexpr bool drawmark = true;
  // The first element decided by a draw: a number not of form BOOLEAN with a tied component.
  static bool marks(const dataelement& e) {
    if (e.kind < REAL || e.kind > OCTONION || e.form == BOOLEAN) return false;
    double v[8];
    int n = 0;
    switch (e.kind) {
      case REAL: readcomponents<Real>(e, v), n = 1; break;
      case COMPLEX: readcomponents<Cplx>(e, v), n = 2; break;
      case QUATERNION: readcomponents<Quat>(e, v), n = 4; break;
      default: readcomponents<Octo>(e, v), n = 8;
    }
    for (int i = 0; i < n; ++i)
      if (tie(v[i])) return true;
    return false;
  }
};

struct logical : truthconversion<logicalrules> {};

struct probably : monadicrules {
  static constexpr bool random = true;
  template <elementtag T>
  static void rule(const dataelement& s, monadicresult& o) {
    if constexpr (std::same_as<T, Char>) {
      putboolean(o, truecharacter(s), 0);
    } else if constexpr (std::same_as<T, Int>) {
      putboolean(o, s.integer > 0, 0);
    } else {
      double v[8];
      readcomponents<T>(s, v);
      for (int i = 0; i < widthof<T>; ++i) v[i] = probable(o, v[i]);
      if constexpr (std::same_as<T, Real>) putboolean(o, v[0] != 0, RANDOMISED);
      else o.number<T>(v, BOOLEAN, RANDOMISED);
      o.probable();
    }
  }
};

struct contradiction : monadicrules {
  template <elementtag T>
  static void rule(const dataelement& s, monadicresult& o) {
    uint16_t attributes = unnamedradians(s.attributes);
    if constexpr (std::same_as<T, Char> || realtag<T>) {
      putboolean(o, false, attributes);
    } else {
      double v[8];
      readcomponents<T>(s, v);
      // Trailing NaN components of a quaternion or an octonion are absent ones.
      int n = widthof<T>, least = std::same_as<T, Quat> ? 3 : std::same_as<T, Octo> ? 5 : 2;
      while (n > least && std::isnan(v[n - 1])) --n;
      bool clamp = !truthform(s.form);
      double sum = 0;
      for (int i = 0; i < n; ++i) sum += clamp ? degree(v[i]) : v[i];
      double half = n / 2.0;
      o.real(std::fabs(sum - half) / half,
             std::same_as<T, Cplx> && truthform(s.form) ? s.form : uint16_t{LOGICAL}, attributes);
    }
  }
};

}  // namespace

void installtruth() {
  installmonadic<negation>(op::NOT);
  installmonadic<boolean>(op::BOOLEAN);
  installmonadic<logical>(op::LOGICAL);
  installmonadic<probably>(op::PROBABLY);
  installmonadic<contradiction>(op::CONTRADICTION);
}
