// Element rules of CONJUGATE, NEGATIVE, SIGNUM, DIRECTION, RECIPROCAL and MAGNITUDE. Every form
// holds cartesian components, so a POLAR value is measured and divided like any other; a rule
// keeps the POLAR form where its table says so.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/instructions.h"
#include "core/math.h"
#include "scalar/monadic.h"

namespace {

constexpr double twoto63 = 9223372036854775808.0;

int64_t sign(int64_t x) { return (x > 0) - (x < 0); }
int64_t sign(double x) { return (x > 0) - (x < 0); }

// The components of a number element of tag T, copied one by one: through readcomponents'
// block copy the compiler orders the sums of squares below otherwise, and where NaNs of both
// signs meet, that changes the sign of the NaN result.
template <class T>
void copiedcomponents(const dataelement& s, double v[8]) {
  if constexpr (std::same_as<T, Cplx>) v[0] = s.complex[0], v[1] = s.complex[1];
  else if constexpr (std::same_as<T, Quat>) for (int i = 0; i < 4; ++i) v[i] = s.quaternion[i];
  else octonionof(s, v);
}

// A packed walk's own loop (ownvalues) for a rule that gives every real one head: f of each
// real's bits, in a loop that vectorizes, each counting `operations`, where the walk's head is a
// real's; else nothing taken. A packed walk's result is a block of its own, which the operand's
// values never share: the loop needs no test of their overlap.
constexpr uint64_t signbit = uint64_t{1} << 63;
template <class F>
uint64_t eachreal(const packedside& x, uint64_t head, uint64_t* __restrict out, uint64_t first,
                  uint64_t end, uint64_t& counted, uint64_t operations, F f) {
  if (headofword(head).kind != REAL) return first;
  const unsigned char* __restrict const values = x.values;
  for (uint64_t i = first; i < end; ++i) {
    uint64_t v;
    std::memcpy(&v, values + 8 * i, 8);
    out[i] = f(v);
  }
  counted += operations * (end - first);
  return end;
}

// The flops of a norm: a square and an addition per component.
template <class T>
constexpr int normflops = 2 * widthof<T>;

struct conjugate : monadicrules {
  template <numbertag T>
  static void rule(const dataelement& s, monadicresult& o) {
    if constexpr (realtag<T>) {
      o.copy(s);
    } else {
      double v[8];
      copiedcomponents<T>(s, v);
      for (int i = 1; i < widthof<T>; ++i) v[i] = -v[i];
      if constexpr (std::same_as<T, Cplx>) o.fromsource();
      o.number<T>(v, axesform(s.form), unnamed(s.attributes));
    }
  }
};

struct negative : monadicrules {
  static constexpr bool checkscharacters = true;
  static int refuse(const dataelement& e) { return e.form == BINARY ? 0 : 164; }
  template <elementtag T>
  static void rule(const dataelement& s, monadicresult& o) {
    if constexpr (std::same_as<T, Char>) {
      o.fromsource();
      o.character(static_cast<unsigned char>(-s.ascii), s.form, s.attributes);
    } else if constexpr (std::same_as<T, Int>) {
      // Only a BINARY integer wraps; the negation of -2^63 is otherwise the real 2^63.
      if (s.integer == INT64_MIN && s.form != BINARY)
        o.real(twoto63, binaryform(s.form), unnamedradians(s.attributes));
      else
        o.integer(static_cast<int64_t>(0 - static_cast<uint64_t>(s.integer)),
                  binaryform(s.form), unnamedradians(s.attributes));
    } else if constexpr (std::same_as<T, Real>) {
      o.real(-s.real, binaryform(s.form), unnamedradians(s.attributes));
      o.flops(1);
    } else {
      double v[8];
      copiedcomponents<T>(s, v);
      for (int i = 0; i < widthof<T>; ++i) v[i] = -v[i];
      o.number<T>(v, planeform(s.form), unnamed(s.attributes));
      o.flops(widthof<T>);
    }
  }
  // Packed reals: their signs flipped, as the rule's negation flips them (a NaN's too); an
  // operation each.
  static uint64_t ownvalues(Real, const packedside& x, uint64_t head, uint64_t* out, uint64_t first,
                            uint64_t end, uint64_t& counted) {
    return eachreal(x, head, out, first, end, counted, 1, [](uint64_t v) { return v ^ signbit; });
  }
};

struct signum : monadicrules {
  template <numbertag T>
  static void rule(const dataelement& s, monadicresult& o) {
    int64_t v;
    if constexpr (std::same_as<T, Int>) {
      v = sign(s.integer);
    } else if constexpr (std::same_as<T, Real>) {
      v = sign(s.real);
      o.flops(1);
    } else if constexpr (std::same_as<T, Cplx>) {
      double re = s.complex[0], im = s.complex[1];
      if (re == 0 && im == 0) {
        v = 0;
        o.flops(2);
      } else {
        v = re > 0 || (re == 0 && im > 0) ? 1 : -1;
        o.flops(3);
      }
    } else if constexpr (std::same_as<T, Quat>) {
      v = static_cast<int64_t>(csgnquat(s.quaternion[0], s.quaternion[1], s.quaternion[2],
                                        s.quaternion[3]));
    } else {
      double q[8];
      octonionof(s, q);
      v = static_cast<int64_t>(csgnocto(q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7]));
    }
    o.integer(v, NUMBER, unnamedradians(s.attributes));
  }
};

struct direction : monadicrules {
  template <numbertag T>
  static void rule(const dataelement& s, monadicresult& o) {
    if constexpr (std::same_as<T, Int>) {
      o.integer(sign(s.integer), s.form, unnamed(s.attributes));
    } else if constexpr (std::same_as<T, Real>) {
      o.integer(sign(s.real), s.form, unnamed(s.attributes));
      o.flops(1);
    } else {
      double v[8];
      copiedcomponents<T>(s, v);
      int e;  // the direction of the scaled components is the direction
      double m = std::sqrt(scaledsquares<T>(v, e));
      for (int i = 0; i < widthof<T>; ++i) v[i] /= m;
      o.flops(normflops<T>);
      bool polar = s.form == POLAR;
      if constexpr (std::same_as<T, Octo>) {
        o.number<T>(v, axesform(s.form), unnamed(s.attributes));
      } else if (polar) {
        // Kept whole but for the value: form, attributes and name stay.
        if constexpr (std::same_as<T, Cplx>) o.fromsource();
        o.number<T>(v, s.form, s.attributes);
      } else {
        o.number<T>(v, cartesianform(s.form), unnamed(s.attributes));
      }
    }
  }
};

struct reciprocal : monadicrules {
  template <numbertag T>
  static void rule(const dataelement& s, monadicresult& o) {
    if constexpr (realtag<T>) {
      o.real(1.0 / realvalue<T>(s), s.form, unnamedradians(s.attributes));
    } else {
      double v[8];
      copiedcomponents<T>(s, v);
      int e;  // the reciprocal of the components scaled by 2^-e, scaled by 2^-e again
      double d = scaledsquares<T>(v, e);
      v[0] /= d;
      for (int i = 1; i < widthof<T>; ++i) v[i] = -v[i] / d;
      if (e != 0)
        for (int i = 0; i < widthof<T>; ++i) v[i] = std::ldexp(v[i], -e);
      o.flops(normflops<T> - 1);
      if constexpr (std::same_as<T, Cplx>) o.number<T>(v, s.form, unnamedradians(s.attributes));
      else o.number<T>(v, planeform(s.form), unnamed(s.attributes));
    }
  }
  // Packed reals: their reciprocals.
  static uint64_t ownvalues(Real, const packedside& x, uint64_t head, uint64_t* out, uint64_t first,
                            uint64_t end, uint64_t& counted) {
    return eachreal(x, head, out, first, end, counted, 0, [](uint64_t v) {
      return std::bit_cast<uint64_t>(1.0 / std::bit_cast<double>(v));
    });
  }
};

struct magnitude : monadicrules {
  template <numbertag T>
  static void rule(const dataelement& s, monadicresult& o) {
    if constexpr (std::same_as<T, Int>) {
      if (s.integer == INT64_MIN) o.real(twoto63, NUMBER, unnamedradians(s.attributes));
      else o.integer(s.integer < 0 ? -s.integer : s.integer, NUMBER, unnamedradians(s.attributes));
    } else if constexpr (std::same_as<T, Real>) {
      o.real(std::fabs(s.real), NUMBER, unnamedradians(s.attributes));
    } else {
      double v[8];
      copiedcomponents<T>(s, v);
      int e;
      const double m = std::sqrt(scaledsquares<T>(v, e));
      o.real(std::ldexp(m, e), NUMBER, unnamed(s.attributes));
      o.flops(normflops<T>);
    }
  }
  // Packed reals: their sign bits cleared, as fabs clears them (a NaN's too).
  static uint64_t ownvalues(Real, const packedside& x, uint64_t head, uint64_t* out, uint64_t first,
                            uint64_t end, uint64_t& counted) {
    return eachreal(x, head, out, first, end, counted, 0, [](uint64_t v) { return v & ~signbit; });
  }
};

}  // namespace

void installsign() {
  installmonadic<conjugate>(op::CONJUGATE);
  installmonadic<negative>(op::NEGATIVE);
  installmonadic<signum>(op::SIGNUM);
  installmonadic<direction>(op::DIRECTION);
  installmonadic<reciprocal>(op::RECIPROCAL);
  installmonadic<magnitude>(op::MAGNITUDE);
}
