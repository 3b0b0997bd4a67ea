// Element rules of ROLL and RANDOM, which draw from the generator state of the thread computing
// the element. Every result is of form NUMBER (characters: 0) with attributes exactly RANDOMISED
// and marks its point ISPROBABLE; components are drawn on as stored, in storage order.
#include <cmath>

#include "core/instructions.h"
#include "core/math.h"
#include "core/random.h"
#include "scalar/monadic.h"

namespace {

constexpr double numberscale = PRNGS_SCALE;
constexpr double characterscale = 2147483679.0;  // characters' draws are scaled a little less

template <class W>
double draw(W& w, double scale) {
  return static_cast<double>(PRNGS(w.state)) / scale;
}

// A character from the blank up to its own code (from above its own up to the blank, below 31).
template <class W>
uint32_t drawcharacter(W& w, const dataelement& s, dataelement& r) {
  double c = static_cast<double>(s.ascii) - 31.0;
  auto code = static_cast<int32_t>(std::trunc(c * draw(w, characterscale))) + 32;
  setelement(r, ASCII, CHARACTERS, RANDOMISED);
  r.ascii = static_cast<unsigned char>(code);
  w.flops += 3;
  return HASASCII | ISPROBABLE;
}

// ROLL of one component: a whole number from 1 up to it (from it up to -1), truncated in doubles
// so that NaN and the infinities pass through; a zero has no range and becomes NaN undrawn.
template <class W>
double roll(W& w, double x) {
  w.flops += 5;
  if (x == 0) return NaN();
  double t = std::trunc(x * static_cast<double>(PRNGS(w.state)) / numberscale);
  return x < 0 ? t - 1.0 : t + 1.0;
}

// A number of kind K drawn on component by component, in storage order, by f.
template <int32_t K, class W, class F>
uint32_t drawcomponents(W& w, const dataelement& s, dataelement& r, F f) {
  double v[8];
  readcomponents<K>(s, v);
  for (int i = 0; i < componentcount<K>; ++i) v[i] = f(v[i]);
  setelement(r, K, NUMBER, RANDOMISED);
  writecomponents<K>(w.fresh, s, r, v);
  return kindflag(K) | ISPROBABLE;
}

struct rolling : monadicrules {
  static constexpr bool random = true;
  static constexpr bool accepts(int32_t k) { return k == ASCII || numberkind(k); }
  template <int32_t K, class W>
  static uint32_t rule(W& w, const dataelement& s, dataelement& r) {
    if constexpr (K == ASCII) {
      return drawcharacter(w, s, r);
    } else if constexpr (K == INTEGER) {
      int64_t x = s.integer;
      if (x == 0) {
        setelement(r, REAL, NUMBER, RANDOMISED);
        r.real = NaN();
        return HASREAL | ISPROBABLE;
      }
      // |x * u / M| stays below 2^63 - 2^32: the truncation always has an integer.
      double t = std::trunc(static_cast<double>(x) * static_cast<double>(PRNGS(w.state)) /
                            numberscale);
      w.flops += 3;
      setelement(r, INTEGER, NUMBER, RANDOMISED);
      r.integer = static_cast<int64_t>(t) + (x < 0 ? -1 : 1);
      return HASINTEGER | ISPROBABLE;
    } else {
      return drawcomponents<K>(w, s, r, [&w](double x) { return roll(w, x); });
    }
  }
};

struct randomising : monadicrules {
  static constexpr bool random = true;
  static constexpr bool accepts(int32_t k) { return k == ASCII || numberkind(k); }
  template <int32_t K, class W>
  static uint32_t rule(W& w, const dataelement& s, dataelement& r) {
    if constexpr (K == ASCII) {
      return drawcharacter(w, s, r);
    } else if constexpr (K == INTEGER) {
      double x = static_cast<double>(s.integer);
      setelement(r, REAL, NUMBER, RANDOMISED);
      r.real = x * draw(w, numberscale);
      w.flops += 3;
      return HASREAL | ISPROBABLE;
    } else {
      uint32_t bits =
          drawcomponents<K>(w, s, r, [&w](double x) { return x * draw(w, numberscale); });
      w.flops += 3 * componentcount<K>;
      return bits;
    }
  }
};

}  // namespace

void installrandom() {
  installmonadic<rolling>(op::ROLL);
  installmonadic<randomising>(op::RANDOM);
}
