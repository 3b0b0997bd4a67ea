// Element rules of the form predicates (ISBOOLEAN, ISLOGICAL, ISBINARY, ISNUMBER, ISCARTESIAN,
// ISPOLAR) and of the form conversions (BINARY, NUMBER, POLAR, CARTESIAN, RAD, DEG). Every form
// holds cartesian components; POLAR and CARTESIAN convert the components of a value of form
// exactly NUMBER only, marking it 0x48 or 0x18, and merely relabel every other form.
#include <numbers>

#include "core/instructions.h"
#include "core/math.h"
#include "scalar/monadic.h"

namespace {

constexpr uint16_t POLARCONVERTED = POLAR | NUMBER;          // 0x48
constexpr uint16_t CARTESIANCONVERTED = CARTESIAN | NUMBER;  // 0x18

// Whether every one of the element's components passes the test, first to last.
template <class T, class Test>
bool every(const dataelement& s, Test test) {
  double v[8];
  readcomponents<T>(s, v);
  for (int i = 0; i < widthof<T>; ++i)
    if (!test(v[i])) return false;
  return true;
}

bool booleanvalue(double x) { return x == 0.0 || x == 1.0; }
bool degreevalue(double x) { return 0.0 <= x && x <= 1.0; }

// A predicate: a boolean integer with attributes 0 for every element. Test gives the answer
// for each kind, `characters` whether characters have one; an octonion's answer has form
// `octonionform`.
template <class Test>
struct predicate : monadicrules {
  template <class T>
    requires numbertag<T> || (std::same_as<T, Char> && Test::characters)
  static void rule(const dataelement& s, monadicresult& o) {
    const uint16_t form = std::same_as<T, Octo> ? Test::octonionform : uint16_t{BOOLEAN};
    o.integer(Test::template answer<T>(s), form, 0);
  }
};

struct booleantest {
  static constexpr bool characters = true;
  static constexpr uint16_t octonionform = BOOLEAN;
  template <class T>
  static bool answer(const dataelement& s) {
    if constexpr (std::same_as<T, Char>) return s.form == BINARY && s.ascii <= 1;
    else if constexpr (std::same_as<T, Int>)
      return s.form == BOOLEAN || s.integer == 0 || s.integer == 1;
    else return s.form == BOOLEAN || every<T>(s, booleanvalue);
  }
};

struct logicaltest {
  static constexpr bool characters = true;
  static constexpr uint16_t octonionform = BOOLEAN;
  template <class T>
  static bool answer(const dataelement& s) {
    if constexpr (std::same_as<T, Char>) return false;
    else if constexpr (std::same_as<T, Int>)
      return s.form == BOOLEAN || s.integer == 0 || s.integer == 1;
    else return (s.form & (BOOLEAN | LOGICAL)) || every<T>(s, degreevalue);
  }
};

// The four tests of the form alone: `numbers` is the form integers and reals answer to (none
// when they never do), `hypercomplex` that of complex numbers and up.
template <int numbers, int hypercomplex>
struct formtest {
  static constexpr bool characters = false;
  static constexpr uint16_t octonionform = NUMBER;
  template <class T>
  static bool answer(const dataelement& s) {
    return s.form == (realtag<T> ? numbers : hypercomplex);
  }
};

constexpr int never = -1;

// BINARY: characters, integers and reals marked as bit patterns, kept whole otherwise.
struct binary : monadicrules {
  template <class T>
    requires realtag<T> || std::same_as<T, Char>
  static void rule(const dataelement& s, monadicresult& o) {
    o.copy(s, BINARY, s.attributes);
  }
};

// NUMBER: every number marked as a plain one with attributes 0, a BINARY character made the
// integer of its byte. Any other character is refused before anything is written.
struct number : monadicrules {
  static constexpr bool checkscharacters = true;
  static int refuse(const dataelement& e) { return e.form == BINARY ? 0 : 811; }
  template <elementtag T>
  static void rule(const dataelement& s, monadicresult& o) {
    if constexpr (std::same_as<T, Char>) o.integer(s.ascii, NUMBER, 0);
    else o.copy(s, NUMBER, 0);
  }
};

// POLAR (toPolar true) and CARTESIAN: integers and reals are kept whole; a complex number and up
// of form exactly NUMBER has its components converted, any other is relabelled.
template <bool toPolar>
struct plane : monadicrules {
  template <numbertag T>
  static void rule(const dataelement& s, monadicresult& o) {
    if constexpr (realtag<T>) {
      o.copy(s);
    } else if (s.form != NUMBER) {
      o.copy(s, toPolar ? POLAR : CARTESIAN, s.attributes);
    } else {
      double v[8];
      readcomponents<T>(s, v);
      convert<T>(v);
      if constexpr (std::same_as<T, Cplx>) o.fromsource();
      o.number<T>(v, toPolar ? POLARCONVERTED : CARTESIANCONVERTED, s.attributes);
    }
  }
  template <class T>
  static void convert(double v[8]) {
    if constexpr (std::same_as<T, Cplx>) toPolar ? polarcomplex(v, v) : cartesiancomplex(v, v);
    else if constexpr (std::same_as<T, Quat>) toPolar ? polarquat(v, v) : cartesianquat(v, v);
    else toPolar ? polarocto(v, v) : cartesianocto(v, v);
  }
};

// RAD (toDegrees false) and DEG: an integer or real angle converted, the quotient first, as a
// real of form NUMBER with its attributes but without a name, which stood for the old value; a
// complex number and up, whose value stays, only has DEGREES cleared or set.
template <bool toDegrees>
struct angle : monadicrules {
  template <numbertag T>
  static void rule(const dataelement& s, monadicresult& o) {
    constexpr double pi = std::numbers::pi;
    if constexpr (realtag<T>) {
      double x = realvalue<T>(s);
      o.fromsource();
      o.real(toDegrees ? x / pi * 180.0 : x / 180.0 * pi, NUMBER,
             static_cast<uint16_t>(s.attributes & ~NAMED));
      o.flops(2);
    } else {
      o.copy(s, s.form, toDegrees ? s.attributes | DEGREES : s.attributes & ~DEGREES);
    }
  }
};

}  // namespace

void installforms() {
  installmonadic<predicate<booleantest>>(op::ISBOOLEAN);
  installmonadic<predicate<logicaltest>>(op::ISLOGICAL);
  installmonadic<predicate<formtest<BINARY, never>>>(op::ISBINARY);
  installmonadic<predicate<formtest<NUMBER, NUMBER>>>(op::ISNUMBER);
  installmonadic<predicate<formtest<never, CARTESIAN>>>(op::ISCARTESIAN);
  installmonadic<predicate<formtest<never, POLAR>>>(op::ISPOLAR);
  installmonadic<binary>(op::BINARY);
  installmonadic<number>(op::NUMBER);
  installmonadic<plane<true>>(op::POLAR);
  installmonadic<plane<false>>(op::CARTESIAN);
  installmonadic<angle<false>>(op::RAD);
  installmonadic<angle<true>>(op::DEG);
}
