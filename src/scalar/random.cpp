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

double draw(monadicresult& o, double scale) {
  return static_cast<double>(PRNGS(o.state)) / scale;
}

// A character from the blank up to its own code (from above its own up to the blank, below 31).
void drawcharacter(monadicresult& o, const dataelement& s) {
  double c = static_cast<double>(s.ascii) - 31.0;
  auto code = static_cast<int32_t>(std::trunc(c * draw(o, characterscale))) + 32;
  o.character(static_cast<unsigned char>(code), CHARACTERS, RANDOMISED);
  o.flops(3);
  o.probable();
}

// ROLL of one component: a whole number from 1 up to it (from it up to -1), truncated in doubles
// so that NaN and the infinities pass through; a zero has no range and becomes NaN undrawn. Where
// x times the draw overflows (x beyond about 8.4e298), x times the draw's fraction, at most 1,
// keeps the result within x.
double roll(monadicresult& o, double x) {
  o.flops(5);
  if (x == 0) return NaN();
  const auto u = static_cast<double>(PRNGS(o.state));
  const double p = x * u;
  double t = std::trunc(std::isfinite(p) || !std::isfinite(x) ? p / numberscale : x * (u / numberscale));
  return x < 0 ? t - 1.0 : t + 1.0;
}

// A number of tag T drawn on component by component, in storage order, by f.
template <class T, class F>
void drawcomponents(monadicresult& o, const dataelement& s, F f) {
  double v[8];
  readcomponents<T>(s, v);
  for (int i = 0; i < widthof<T>; ++i) v[i] = f(v[i]);
  o.number<T>(v, NUMBER, RANDOMISED);
  o.probable();
}

struct rolling : monadicrules {
  static constexpr bool random = true;
  template <elementtag T>
  static void rule(const dataelement& s, monadicresult& o) {
    if constexpr (std::same_as<T, Char>) {
      drawcharacter(o, s);
    } else if constexpr (std::same_as<T, Int>) {
      int64_t x = s.integer;
      if (x == 0) {
        o.real(NaN(), NUMBER, RANDOMISED);
        return o.probable();
      }
      // |x * u / M| stays below 2^63 - 2^32: the truncation always has an integer.
      double t = std::trunc(static_cast<double>(x) * static_cast<double>(PRNGS(o.state)) /
                            numberscale);
      o.flops(3);
      o.integer(static_cast<int64_t>(t) + (x < 0 ? -1 : 1), NUMBER, RANDOMISED);
      o.probable();
    } else {
      drawcomponents<T>(o, s, [&o](double x) { return roll(o, x); });
    }
  }
};

struct randomising : monadicrules {
  static constexpr bool random = true;
  template <elementtag T>
  static void rule(const dataelement& s, monadicresult& o) {
    if constexpr (std::same_as<T, Char>) {
      drawcharacter(o, s);
    } else if constexpr (std::same_as<T, Int>) {
      double x = static_cast<double>(s.integer);
      o.real(x * draw(o, numberscale), NUMBER, RANDOMISED);
      o.flops(3);
      o.probable();
    } else {
      drawcomponents<T>(o, s, [&o](double x) { return x * draw(o, numberscale); });
      o.flops(3 * widthof<T>);
    }
  }
};

}  // namespace

void installrandom() {
  installmonadic<rolling>(op::ROLL);
  installmonadic<randomising>(op::RANDOM);
}
