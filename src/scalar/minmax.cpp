// RESIDUE: its element rules and frame, and the install of MINIMUM, MAXIMUM and RESIDUE (the
// rules of the first two: minmax.h). None of the three reads #CT. RESIDUE's quotients are
// core/products.h's; a residue is shown as a number, a complex one in the form of its complex
// operand (the left one's when both are), with the left element's attributes.

#include <cmath>
#include <concepts>
#include <cstdint>

#include "scalar/dyadic.h"
#include "scalar/keys.h"
#include "scalar/minmax.h"
#include "core/products.h"
#include "core/twofold.h"

namespace {

// The floored residue of two integers, exactly: the truncating remainder, moved by R when it is
// not zero and of the other sign. -1 divides everything (and -2^63 % -1 would trap).
int64_t flooredresidue(int64_t l, int64_t r) {
  if (r == -1) return 0;
  int64_t m = l % r;
  return m != 0 && (m < 0) != (r < 0) ? m + r : m;
}

// L - R floor(L / R) with the product unrounded: below a quotient of 2^53 the floor of the
// rounded quotient is the floor of the exact one or one more, so that the one rounding left gives
// the exact remainder (or the nearest double to it, moved by R) wherever it lies between 0 and R,
// and the formula's own value wherever that is exact. Elsewhere (no fraction bits left in the
// quotient, the floor one too many, or a quotient that underflowed beside a dividend of the other
// sign) it is the exact remainder, moved by R when it is not zero and of the other sign; a move
// that rounds up to R itself gives the double next to R, so that the residue of every finite pair
// stays between 0 and R. Built twice, the machine's fused multiply-add chosen when it has one:
// the library's fma is a call.
FMACLONES double realresidue(double l, double r) {
  double q = l / r;
  if (!std::isfinite(l)) return l - r * std::floor(q);
  if (std::fabs(q) < 0x1p53) {
    double v = std::fma(-r, std::floor(q), l);
    if (r > 0 ? v >= 0 && v < r : v <= 0 && v > r) return v;
  }
  if (!std::isfinite(r)) return l - r * std::floor(q);
  double m = std::fmod(l, r);
  if (m == 0) return 0.0;
  if ((m < 0) == (r < 0)) return m;
  m += r;
  return m == r ? std::nextafter(r, 0.0) : m;
}

// The complex floor: the floors of both parts, one of them raised when the fractions sum to 1
// or more, the real one on a tie; its count. Forced into its callers as the two-double steps are,
// so that complexresidue's fused multiply-add clone has the rounding instruction for its floors.
TWOFOLDSTEP int complexfloor(const double q[2], double f[2]) {
  double fr = std::floor(q[0]), fi = std::floor(q[1]);
  double a = q[0] - fr, b = q[1] - fi;
  f[0] = fr, f[1] = fi;
  if (a + b < 1) return 5;
  if (b <= a) f[0] = fr + 1;
  else f[1] = fi + 1;
  return 12;
}

// x - a b + c d with both products unrounded: exact but for the last rounding of the sum where
// the products cancel x to within about 2^52 times their size, as they do below that quotient.
TWOFOLDSTEP double lessproducts(double x, double a, double b, double c, double d) {
  const twofold ab = twoproduct(a, b), cd = twoproduct(c, d);
  const twofold s1 = twosum(x, -ab.hi), s2 = twosum(s1.hi, cd.hi);
  return s2.hi + (s1.lo + s2.lo - ab.lo + cd.lo);
}

// A sum of doubles kept exactly, however far apart its terms lie: the terms, distilled on demand
// (sums of neighbours with their errors, again and again until nothing moves) into terms that
// no longer overlap, the largest last, which then has the sum's sign and, with the rest added
// from the smallest up, its value.
struct exactsum {
  static constexpr int room = 160;
  double t[room];
  int n = 0;
  void add(double x) {
    if (n == room) distil();
    if (x != 0) t[n++] = x;
  }
  void addproduct(double a, double b) {
    const double p = a * b;
    add(p);
    add(std::fma(a, b, -p));
  }
  void distil() {
    for (int pass = 0; pass < 4 * room; ++pass) {
      bool moved = false;
      for (int k = 1; k < n; ++k) {
        const twofold s = twosum(t[k - 1], t[k]);
        moved = moved || s.hi != t[k];
        t[k] = s.hi, t[k - 1] = s.lo;
      }
      int m = 0;
      for (int k = 0; k < n; ++k)
        if (t[k] != 0) t[m++] = t[k];
      n = m;
      if (!moved) break;
    }
  }
  double value() {
    distil();
    double v = 0;
    for (int k = 0; k < n; ++k) v += t[k];
    return v;
  }
  int sign() {
    distil();
    return n == 0 ? 0 : t[n - 1] > 0 ? 1 : -1;
  }
};

// x -= r g for a complex r and a Gaussian integer g, exactly.
void lessproductexactly(exactsum x[2], const double r[2], const double g[2]) {
  x[0].addproduct(-r[0], g[0]), x[0].addproduct(r[1], g[1]);
  x[1].addproduct(-r[0], g[1]), x[1].addproduct(-r[1], g[0]);
}

// The binary exponent of the larger part of a complex number not 0.
int magnitude(const double z[2]) { return std::ilogb(std::fmax(std::fabs(z[0]), std::fabs(z[1]))); }

// Where the remainder V = x of a divisor r lies beside the complex floor's region: with w = V / r,
// u = Re w + Im w and z = Im w - Re w, the floor of w is 0 exactly where 0 <= u < 1 and -1 < z <= 1
// (the sum of the fractions below 1, or at least 1 and the part raised that leaves them there). The
// signs of u N and z N, N = |r|^2, and of their distances from N, are found exactly; the answer is
// the Gaussian unit (re, im) to add to the floor, 0 when it is right.
void regionmove(exactsum x[2], const double r[2], double move[2]) {
  x[0].distil(), x[1].distil();
  exactsum u, z, un, zn, zp;
  // Both scaled by the power of two that brings r near 1, so that no product of the parts of r
  // and of the remainder, at most a few times as large, underflows.
  const int m = magnitude(r);
  const double c = std::ldexp(r[0], -m), e = std::ldexp(r[1], -m);
  for (int k = 0; k < x[0].n; ++k) {
    const double a = std::ldexp(x[0].t[k], -m);
    u.addproduct(a, c), u.addproduct(-a, e), z.addproduct(-a, c), z.addproduct(-a, e);
  }
  for (int k = 0; k < x[1].n; ++k) {
    const double b = std::ldexp(x[1].t[k], -m);
    u.addproduct(b, c), u.addproduct(b, e), z.addproduct(b, c), z.addproduct(-b, e);
  }
  un = u, zn = z, zp = z;
  un.addproduct(-c, c), un.addproduct(-e, e);
  zn.addproduct(-c, c), zn.addproduct(-e, e);
  zp.addproduct(c, c), zp.addproduct(e, e);
  const int zs = z.sign();
  move[0] = move[1] = 0;
  if (u.sign() < 0) (zs > 0 ? move[0] : move[1]) = -1;
  else if (un.sign() >= 0) (zs > 0 ? move[1] : move[0]) = 1;
  else if (zn.sign() > 0) move[1] = 1;
  else if (zp.sign() <= 0) move[0] = 1;
}

// L - R floor(L / R) of finite L and R, R not 0, exactly: L is brought down by whole multiples of
// R times a power of two, each step leaving a quotient about 2^50 times smaller, the remainder kept
// as an exact sum so that the steps lose nothing however far apart the parts of L lie; then the
// complex floor of the small quotient, moved by units until the remainder lies in the floor's
// region. Out of line: few arguments come here, and the frame's every loop would carry it.
[[gnu::noinline]] void gaussianremainder(const double l[2], const double r[2], double v[2]) {
  exactsum x[2];
  x[0].add(l[0]), x[1].add(l[1]);
  for (int step = 0; step < 64; ++step) {
    const double head[2] = {x[0].value(), x[1].value()};
    if (head[0] == 0 && head[1] == 0) break;
    const int scale = magnitude(head) - magnitude(r) - 50;
    if (scale <= 0) break;
    const double rs[2] = {std::ldexp(r[0], scale), std::ldexp(r[1], scale)};
    double q[2];
    complexquotient(head, rs, q);
    const double g[2] = {std::nearbyint(q[0]), std::nearbyint(q[1])};
    lessproductexactly(x, rs, g);
  }
  const double head[2] = {x[0].value(), x[1].value()};
  double q[2], f[2];
  complexquotient(head, r, q);
  complexfloor(q, f);
  lessproductexactly(x, r, f);
  for (int turn = 0; turn < 8; ++turn) {
    double move[2];
    regionmove(x, r, move);
    if (move[0] == 0 && move[1] == 0) break;
    lessproductexactly(x, r, move);
  }
  v[0] = x[0].value(), v[1] = x[1].value();
}

// Whether f, the complex floor of the rounded quotient q, may not be that of the exact one: the
// rest w = q - f within q's rounding of an edge of the floor's region (the square 0 <= u < 1,
// -1 < z <= 1 of u = Re w + Im w and z = Im w - Re w, as regionmove has it), the rounding bounded
// by 2^-44 of |q|, of at most size, |Re q| + |Im q|.
bool nearboundary(const double q[2], const double f[2], double size) {
  const double a = q[0] - f[0], b = q[1] - f[1], e = (size + 1) * 0x1p-44;
  return !(std::fabs(a + b - 0.5) < 0.5 - e && std::fabs(b - a) < 1 - e);
}

// l - r f in each part: (l.re - r.re f.re + r.im f.im, l.im - r.re f.im - r.im f.re).
TWOFOLDSTEP void lessproduct(const double l[2], const double r[2], const double f[2], double v[2]) {
  v[0] = lessproducts(l[0], r[0], f[0], r[1], f[1]);
  v[1] = lessproducts(l[1], r[0], f[1], -r[1], f[0]);
}
// DIVIDE's quotient q of l by r and its floor f, with their counts and those of the product of r
// by f and its subtraction from l, as DIVIDE, MULTIPLY and SUBTRACT count them; the quotient's
// rescue left out where the caller knows that the plain formula stands.
template <bool rescued>
TWOFOLDSTEP int quotientfloor(const double l[2], const double r[2], bool reall, bool realr, double q[2],
                              double f[2]) {
  const int quotient = reall   ? realbycomplex<rescued>(l[0], r, q)
                          : realr ? complexbyreal(l, r[0], q)
                                  : complexquotient<rescued>(l, r, q);
  return quotient + complexfloor(q, f) + (realr ? 2 : complexproductcount(r, f)) + (reall ? 1 : 2);
}

// RESIDUE of two numbers, one of them complex at least, each given in two parts (a real one with
// an imaginary part of 0, told by reall and realr): L - R floor(L / R) in complex numbers, DIVIDE's
// quotient and MULTIPLY's product; its count, as they count. Infinite and NaN operands and a zero
// divisor (which is not special) keep the formula's IEEE values; finite ones take the exact
// remainder, whose parts the formula's last subtraction would round where the product cancels the
// dividend: l - r f with the product unrounded where the floor f of the rounded quotient is surely
// that of the exact one, and elsewhere (beside a boundary of the floor's region, or with too few
// fraction bits left) the remainder of exact sums. The formula is formed there only for the sign
// of a zero part.
[[gnu::noinline]] int anyresidue(const double l[2], const double r[2], bool reall, bool realr, double v[2]) {
  double q[2], f[2];
  const int count = quotientfloor<true>(l, r, reall, realr, q, f);
  const auto formula = [&](double w[2]) {
    double p[2];
    if (realr) complexscaled(f, r[0], p);
    else complexproduct(r, f, p);
    w[0] = l[0] - p[0], w[1] = reall ? -p[1] : l[1] - p[1];
  };
  if (!(std::isfinite(l[0]) && std::isfinite(l[1]) && std::isfinite(r[0]) && std::isfinite(r[1])) ||
      (r[0] == 0 && r[1] == 0)) {
    formula(v);
    return count;
  }
  const double size = std::fabs(q[0]) + std::fabs(q[1]);
  if (size < 0x1p40 && !nearboundary(q, f, size)) lessproduct(l, r, f, v);
  else gaussianremainder(l, r, v);
  if (v[0] == 0 || v[1] == 0) {
    double w[2];
    formula(w);
    for (int k = 0; k < 2; ++k) v[k] = v[k] == 0 ? std::copysign(0.0, w[k]) : v[k];
  }
  return count;
}

// The same, with anyresidue's steps in line for an ordinary argument: a quotient whose plain
// formula stands (which leaves finite operands and a divisor not 0, but for a NaN second part,
// which makes the quotient NaN and fails the size) and whose floor is surely that of the exact
// one, and a residue with no zero part. Any other argument is handed to anyresidue as it came, as
// the last step, so that the ordinary one keeps no value across a call. Built twice, as
// realresidue is: the fused multiply-add clone's floors are one instruction each.
FMACLONES int complexresidue(const double (&l)[2], const double (&r)[2], bool reall, bool realr, double v[2]) {
  if (!plainquotientstands(l, r)) return anyresidue(l, r, reall, realr, v);
  double q[2], f[2];
  const int count = quotientfloor<false>(l, r, reall, realr, q, f);
  const double size = std::fabs(q[0]) + std::fabs(q[1]);
  if (!(size < 0x1p40) || nearboundary(q, f, size)) return anyresidue(l, r, reall, realr, v);
  lessproduct(l, r, f, v);
  if (v[0] == 0 || v[1] == 0) return anyresidue(l, r, reall, realr, v);
  return count;
}

struct residuerules : dyadicrules {
  static constexpr uint32_t forbidden = ISADDRESS | HASASCII | HASUNICODE;
  static constexpr bool exchanged = true;
  static constexpr bool refusequaternion = true;
  static constexpr bool refuseoctonion = true;
  static constexpr bool narrowrefusal = true;
  static constexpr bool filesfirst = true;

  static void pair(Int, Int, const dataelement& l, const dataelement& r, dyadicresult& o) {
    int64_t v = r.integer == 0 ? l.integer
                : r.integer > 0 ? l.integer % r.integer
                                : flooredresidue(l.integer, r.integer);
    o.integer(v, NUMBER, l.attributes);
  }
  // A zero divisor gives the dividend back: an integer one stays an integer.
  template <plain L, plain R>
    requires(!(std::same_as<L, Int> && std::same_as<R, Int>))
  static void pair(L, R, const dataelement& l, const dataelement& r, dyadicresult& o) {
    double d = realof(r);
    if (d != 0) return o.real(realresidue(realof(l), d), NUMBER, l.attributes);
    if constexpr (std::same_as<L, Int>) o.integer(l.integer, NUMBER, l.attributes);
    else o.real(l.real, NUMBER, l.attributes);
  }
  template <class L, class R>
    requires((std::same_as<L, Cplx> && (plain<R> || std::same_as<R, Cplx>)) ||
             (plain<L> && std::same_as<R, Cplx>))
  static void pair(L, R, const dataelement& l, const dataelement& r, dyadicresult& o) {
    const double a[2] = {plain<L> ? realof(l) : l.complex[0], plain<L> ? 0.0 : l.complex[1]};
    const double b[2] = {plain<R> ? realof(r) : r.complex[0], plain<R> ? 0.0 : r.complex[1]};
    double v[2];
    o.flops(complexresidue(a, b, plain<L>, plain<R>, v));
    o.complex(v[0], v[1], std::same_as<L, Cplx> ? l.form : r.form, l.attributes);
  }
};

}  // namespace

void installminmax() {
  installminimum();
  installmaximum();
  installdyadic<residuerules>(op::RESIDUE);
}
