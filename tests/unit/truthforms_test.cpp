// The element rules of NOT, LOGICAL, CONTRADICTION, the form predicates and the form
// conversions, serially, on new blocks and in worker slices; their refusals and parity.
#include <cmath>
#include <numbers>

#include "core/math.h"
#include "monadic_harness.h"

namespace {

using namespace monadictest;

// These constants appear in operands and expected elements alike. The angle rows check against pi
// itself: RAD of 180 must give pi and DEG of pi must give 180.
constexpr double pi = std::numbers::pi;
// A NaN operand has more than one expected answer. NOT of a NaN real stays NaN, while ISBOOLEAN of
// one answers 0.
constexpr double nan_ = NAN;
// Short names for attribute flags, to keep a table row on a line or two. An operand often carries
// several of them and its expected element only those that survive: LOGICAL of -5 with RD, DG and
// H expects DG alone, while NOT of a plain 0 loses even DG.
constexpr uint16_t H = HIDDEN, RD = RADIANS, DG = DEGREES, RZ = RANDOMISED, NM = NAMED;

// Flips all 64 bits of a double, sign and exponent included, which is what NOT of a BINARY real is
// expected to do. For 2.5, 0x4004000000000000 becomes 0xBFFBFFFFFFFFFFFF, just short of -1.75. It
// goes through bit_cast because ~ is not defined for floating types.
double bitsnot(double x) { return std::bit_cast<double>(~std::bit_cast<uint64_t>(x)); }

// A conversion helper's result and the operations it counts.
struct converted {
  // Still the operand element, with its components overwritten. An octonion here points at the
  // same component block as the element passed in, so the two share one hold and only one of them
  // may be released.
  dataelement e;
  double flops;
};
// Runs a conversion helper directly on the components of one element, outside the interpreter's
// own call, to get a reference result. The form and attributes stay those of the operand, so a
// caller that expects another form has to set it.
converted convertedby(void (*f)(double*, const double*), dataelement e) {
  // The helpers add their operations to the running counter of slot 0, so the count for one
  // conversion is the difference between the readings before and after it.
  double before = interp.from_coprocessor[0].sliceflops;
  double v[8] = {};
  // Copies the components into v and returns how many there are, which later decides where they
  // are written back: two for a complex number, four for a quaternion and otherwise eight.
  int n = components(e, v);
  // Input and output are the same array, so the helper has to read what it needs before it
  // overwrites it.
  f(v, v);
  converted c{e, interp.from_coprocessor[0].sliceflops - before};
  // Puts the counter back. Otherwise the operations spent on working out an expected value would
  // be added to those of the function under test, and its flop total would no longer match.
  interp.from_coprocessor[0].sliceflops = before;
  // An octonion is written through its pointer into the operand's own block, while complex numbers
  // and quaternions are stored in this function's copy and leave the caller's element as it was.
  if (n == 2) c.e.complex[0] = v[0], c.e.complex[1] = v[1];
  else if (n == 4) std::memcpy(c.e.quaternion, v, sizeof c.e.quaternion);
  else std::memcpy(c.e.octonion, v, 8 * sizeof(double));
  return c;
}

// Each row holds a name, an opcode, a maker for the operand, a maker for the expected element and
// the operations expected. They are makers and not elements because an octonion owns a block that
// is used up with its value, and the same row is run in place, on new blocks and in slices.
std::vector<row> rows() {
  // Expected degrees for CONTRADICTION. Its rows on several components fit |s - n/2| / (n/2),
  // where s is the sum of the n components, clamped to 0 and 1, that remain when trailing NaNs are
  // dropped. Q(1, 0, 0, NaN) has n = 3 and s = 1, so 0.5 / 1.5 = 1/3; the octonion with four ones
  // among seven has s = 4, so 0.5 / 3.5. A NaN in the middle is not dropped and makes the answer
  // NaN.
  const double third = 1.0 / 3.0, seventh = 0.5 / 3.5;
  // Many rows come in pairs that differ only in the form, because the form decides the rule. NOT
  // of the quaternion (0.2, 1.5, -1, 0) clamps first and gives (0.8, 0, 1, 1), but with form
  // LOGICAL it is a bare 1 - x and gives (0.8, -0.5, 2, 1). POLAR computes 3i4 into 5 and its
  // angle at 6 operations, whereas an operand of form CARTESIAN keeps 3 and 4, changes only its
  // form and counts none.
  return {
      // NOT
      {"not A", op::NOT, [] { return B('A', CHARACTERS); }, [] { return I(0, BOOLEAN); }, 0},
      {"not blank", op::NOT, [] { return B(' ', CHARACTERS); }, [] { return I(1, BOOLEAN); }, 0},
      {"not newline", op::NOT, [] { return B(10, CHARACTERS); }, [] { return I(1, BOOLEAN); }, 0},
      {"not 200", op::NOT, [] { return B(200, CHARACTERS); }, [] { return I(0, BOOLEAN); }, 0},
      {"not binary 0x0F", op::NOT, [] { return withattributes(B(0x0F), H | DG); },
       [] { return withattributes(B(0xF0), DG); }, 0},
      {"not binary 5", op::NOT, [] { return I(5, BINARY, RD | H); },
       [] { return I(-6, BINARY, RD); }, 0},
      {"not binary 0", op::NOT, [] { return I(0, BINARY); }, [] { return I(-1, BINARY); }, 0},
      {"not 0", op::NOT, [] { return I(0, NUMBER, DG); }, [] { return I(1, BOOLEAN); }, 0},
      {"not -3", op::NOT, [] { return I(-3); }, [] { return I(1, BOOLEAN); }, 0},
      {"not 7", op::NOT, [] { return I(7, BOOLEAN); }, [] { return I(0, BOOLEAN); }, 0},
      {"not 0.25", op::NOT, [] { return R(0.25, NUMBER, DG); }, [] { return R(0.75, LOGICAL); }, 0},
      {"not 1.5", op::NOT, [] { return R(1.5); }, [] { return R(0, LOGICAL); }, 0},
      {"not -2", op::NOT, [] { return R(-2); }, [] { return R(1, LOGICAL); }, 0},
      {"not NaN", op::NOT, [] { return R(nan_); }, [] { return R(nan_, LOGICAL); }, 0},
      {"not binary real", op::NOT, [] { return R(2.5, BINARY, RD | H | DG); },
       [] { return R(bitsnot(2.5), BINARY, DG); }, 0},
      {"not complex", op::NOT, [] { return C(0.25, 2, LOGICAL, H | RD); },
       [] { return C(0.75, 0, LOGICAL, RD); }, 0},
      {"not logical quaternion", op::NOT, [] { return Q(0.2, 1.5, -1, 0, LOGICAL); },
       [] { return Q(1 - 0.2, -0.5, 2, 1, LOGICAL); }, 0},
      {"not quaternion", op::NOT, [] { return Q(0.2, 1.5, -1, 0, POLAR, H); },
       [] { return Q(1 - 0.2, 0, 1, 1, LOGICAL); }, 0},
      {"not boolean octonion", op::NOT, [] { return O({0.25, 2}, BOOLEAN); },
       [] { return O({0.75, -1, 1, 1, 1, 1, 1, 1}, BOOLEAN); }, 0},
      {"not octonion", op::NOT, [] { return O({0.25, 2}); },
       [] { return O({0.75, 0, 1, 1, 1, 1, 1, 1}, LOGICAL); }, 0},
      // LOGICAL
      {"logical a", op::LOGICAL, [] { return B('a', CHARACTERS); }, [] { return I(1, BOOLEAN); }, 0},
      {"logical blank", op::LOGICAL, [] { return B(' ', CHARACTERS); }, [] { return I(0, BOOLEAN); }, 0},
      {"logical binary blank", op::LOGICAL, [] { return B(' '); }, [] { return I(1, BOOLEAN); }, 0},
      {"logical binary 0", op::LOGICAL, [] { return B(0); }, [] { return I(0, BOOLEAN); }, 0},
      {"logical 5", op::LOGICAL, [] { return I(5); }, [] { return I(1, BOOLEAN); }, 0},
      {"logical -5", op::LOGICAL, [] { return I(-5, NUMBER, RD | DG | H); },
       [] { return I(0, BOOLEAN, DG); }, 0},
      {"logical boolean 7", op::LOGICAL, [] { return I(7, BOOLEAN, H); },
       [] { return I(7, BOOLEAN, H); }, 0},
      {"logical 1.7", op::LOGICAL, [] { return R(1.7); }, [] { return R(1, LOGICAL); }, 0},
      {"logical 0.3", op::LOGICAL, [] { return R(0.3, NUMBER, DG | RD); },
       [] { return R(0.3, LOGICAL, DG); }, 0},
      {"logical -4", op::LOGICAL, [] { return R(-4); }, [] { return R(0, LOGICAL); }, 0},
      {"logical logical 3.0", op::LOGICAL, [] { return R(3, LOGICAL, RD); },
       [] { return R(3, LOGICAL, RD); }, 0},
      {"logical complex", op::LOGICAL, [] { return C(2, -1, POLAR); },
       [] { return C(1, 0, LOGICAL); }, 0},
      {"logical boolean quaternion", op::LOGICAL, [] { return Q(2, 0.5, -1, 0, BOOLEAN, H); },
       [] { return Q(2, 0.5, -1, 0, BOOLEAN, H); }, 0},
      {"logical boolean octonion", op::LOGICAL, [] { return O({2, 0.5}, BOOLEAN, H | RD); },
       [] { return O({2, 0.5}, LOGICAL); }, 0},
      {"logical octonion", op::LOGICAL, [] { return O({2, -1, 0.5}); },
       [] { return O({1, 0, 0.5}, LOGICAL); }, 0},
      // CONTRADICTION
      {"contradiction a", op::CONTRADICTION, [] { return B('a', CHARACTERS); },
       [] { return I(0, BOOLEAN); }, 0},
      {"contradiction 5", op::CONTRADICTION, [] { return I(5, NUMBER, H | DG | RD); },
       [] { return I(0, BOOLEAN, DG); }, 0},
      {"contradiction 0.5", op::CONTRADICTION, [] { return R(0.5); }, [] { return I(0, BOOLEAN); }, 0},
      {"contradiction 0.5i0.5", op::CONTRADICTION, [] { return C(0.5, 0.5); },
       [] { return R(0, LOGICAL); }, 0},
      {"contradiction 1i1", op::CONTRADICTION, [] { return C(1, 1); }, [] { return R(1, LOGICAL); }, 0},
      {"contradiction 0i0", op::CONTRADICTION, [] { return C(0, 0); }, [] { return R(1, LOGICAL); }, 0},
      {"contradiction 2i-3", op::CONTRADICTION, [] { return C(2, -3); }, [] { return R(0, LOGICAL); }, 0},
      {"contradiction 0.25i0.25", op::CONTRADICTION, [] { return C(0.25, 0.25, NUMBER, RZ); },
       [] { return R(0.5, LOGICAL, RZ); }, 0},
      {"contradiction boolean 1i1", op::CONTRADICTION, [] { return C(1, 1, BOOLEAN); },
       [] { return R(1, BOOLEAN); }, 0},
      {"contradiction logical 2i0", op::CONTRADICTION, [] { return C(2, 0, LOGICAL, DG | RD); },
       [] { return R(1, LOGICAL, DG); }, 0},
      {"contradiction quaternion 1100", op::CONTRADICTION, [] { return Q(1, 1, 0, 0); },
       [] { return R(0, LOGICAL); }, 0},
      {"contradiction boolean quaternion", op::CONTRADICTION, [] { return Q(1, 1, 1, 1, BOOLEAN); },
       [] { return R(1, LOGICAL); }, 0},
      {"contradiction quaternion NaN", op::CONTRADICTION, [] { return Q(1, 0, 0, nan_); },
       [third] { return R(third, LOGICAL); }, 0},
      {"contradiction octonion ones", op::CONTRADICTION, [] { return O({1, 1, 1, 1, 1, 1, 1, 1}); },
       [] { return R(1, LOGICAL); }, 0},
      {"contradiction octonion n=7", op::CONTRADICTION,
       [] { return O({1, 0, 1, 0, 1, 0, 1, nan_}); }, [seventh] { return R(seventh, LOGICAL); }, 0},
      {"contradiction octonion n=5", op::CONTRADICTION,
       [] { return O({0.5, 0.5, 0.5, 0.5, 0.5, nan_, nan_, nan_}); }, [] { return R(0, LOGICAL); }, 0},
      {"contradiction octonion inner NaN", op::CONTRADICTION,
       [] { return O({1, 1, 1, 1, 1, nan_, 1, 1}); }, [] { return R(nan_, LOGICAL); }, 0},
      // ISBOOLEAN
      {"isboolean 0", op::ISBOOLEAN, [] { return I(0, NUMBER, NM); }, [] { return I(1, BOOLEAN); }, 0},
      {"isboolean 2", op::ISBOOLEAN, [] { return I(2); }, [] { return I(0, BOOLEAN); }, 0},
      {"isboolean -1", op::ISBOOLEAN, [] { return I(-1); }, [] { return I(0, BOOLEAN); }, 0},
      {"isboolean boolean 5", op::ISBOOLEAN, [] { return I(5, BOOLEAN); }, [] { return I(1, BOOLEAN); }, 0},
      {"isboolean -0.0", op::ISBOOLEAN, [] { return R(-0.0, NUMBER, H); }, [] { return I(1, BOOLEAN); }, 0},
      {"isboolean 0.5", op::ISBOOLEAN, [] { return R(0.5); }, [] { return I(0, BOOLEAN); }, 0},
      {"isboolean NaN", op::ISBOOLEAN, [] { return R(nan_); }, [] { return I(0, BOOLEAN); }, 0},
      {"isboolean 1i0", op::ISBOOLEAN, [] { return C(1, 0); }, [] { return I(1, BOOLEAN); }, 0},
      {"isboolean 1i0.5", op::ISBOOLEAN, [] { return C(1, 0.5); }, [] { return I(0, BOOLEAN); }, 0},
      {"isboolean octonion", op::ISBOOLEAN, [] { return O({1, 0, 1}); }, [] { return I(1, BOOLEAN); }, 0},
      {"isboolean binary 1", op::ISBOOLEAN, [] { return B(1); }, [] { return I(1, BOOLEAN); }, 0},
      {"isboolean binary 2", op::ISBOOLEAN, [] { return B(2); }, [] { return I(0, BOOLEAN); }, 0},
      {"isboolean binary '1'", op::ISBOOLEAN, [] { return B('1'); }, [] { return I(0, BOOLEAN); }, 0},
      {"isboolean character 1", op::ISBOOLEAN, [] { return B(1, CHARACTERS); },
       [] { return I(0, BOOLEAN); }, 0},
      // ISLOGICAL
      {"islogical 0.25", op::ISLOGICAL, [] { return R(0.25); }, [] { return I(1, BOOLEAN); }, 0},
      {"islogical 1.0000001", op::ISLOGICAL, [] { return R(1.0000001); }, [] { return I(0, BOOLEAN); }, 0},
      {"islogical -0.1", op::ISLOGICAL, [] { return R(-0.1); }, [] { return I(0, BOOLEAN); }, 0},
      {"islogical logical 7.0", op::ISLOGICAL, [] { return R(7, LOGICAL); }, [] { return I(1, BOOLEAN); }, 0},
      {"islogical 0x43 7.0", op::ISLOGICAL, [] { return R(7, 0x43); }, [] { return I(1, BOOLEAN); }, 0},
      {"islogical logical 2", op::ISLOGICAL, [] { return I(2, LOGICAL); }, [] { return I(0, BOOLEAN); }, 0},
      {"islogical 1", op::ISLOGICAL, [] { return I(1); }, [] { return I(1, BOOLEAN); }, 0},
      {"islogical binary 0", op::ISLOGICAL, [] { return B(0); }, [] { return I(0, BOOLEAN); }, 0},
      {"islogical quaternion", op::ISLOGICAL, [] { return Q(0, 0.5, 1, 0.25); },
       [] { return I(1, BOOLEAN); }, 0},
      {"islogical octonion", op::ISLOGICAL, [] { return O({2}, LOGICAL); }, [] { return I(1, BOOLEAN); }, 0},
      // ISBINARY, ISNUMBER, ISCARTESIAN, ISPOLAR
      {"isbinary binary 3", op::ISBINARY, [] { return I(3, BINARY); }, [] { return I(1, BOOLEAN); }, 0},
      {"isbinary 3", op::ISBINARY, [] { return I(3); }, [] { return I(0, BOOLEAN); }, 0},
      {"isbinary binary real", op::ISBINARY, [] { return R(3, BINARY); }, [] { return I(1, BOOLEAN); }, 0},
      {"isbinary binary complex", op::ISBINARY, [] { return C(1, 2, BINARY); },
       [] { return I(0, BOOLEAN); }, 0},
      {"isbinary octonion", op::ISBINARY, [] { return O({1}, BINARY); }, [] { return I(0, NUMBER); }, 0},
      {"isnumber 2", op::ISNUMBER, [] { return R(2, NUMBER, NM); }, [] { return I(1, BOOLEAN); }, 0},
      {"isnumber boolean", op::ISNUMBER, [] { return I(1, BOOLEAN); }, [] { return I(0, BOOLEAN); }, 0},
      {"isnumber 0x48", op::ISNUMBER, [] { return C(1, 2, 0x48); }, [] { return I(0, BOOLEAN); }, 0},
      {"isnumber octonion", op::ISNUMBER, [] { return O({1}); }, [] { return I(1, NUMBER); }, 0},
      {"iscartesian", op::ISCARTESIAN, [] { return C(1, 2, CARTESIAN, H); }, [] { return I(1, BOOLEAN); }, 0},
      {"iscartesian 0x18", op::ISCARTESIAN, [] { return C(1, 2, 0x18); }, [] { return I(0, BOOLEAN); }, 0},
      {"iscartesian number", op::ISCARTESIAN, [] { return Q(1, 2, 3, 4); }, [] { return I(0, BOOLEAN); }, 0},
      {"iscartesian real", op::ISCARTESIAN, [] { return R(1, CARTESIAN); }, [] { return I(0, BOOLEAN); }, 0},
      {"iscartesian octonion", op::ISCARTESIAN, [] { return O({1}, CARTESIAN); },
       [] { return I(1, NUMBER); }, 0},
      {"ispolar", op::ISPOLAR, [] { return C(1, 2, POLAR); }, [] { return I(1, BOOLEAN); }, 0},
      {"ispolar 0x48", op::ISPOLAR, [] { return C(1, 2, 0x48); }, [] { return I(0, BOOLEAN); }, 0},
      {"ispolar integer", op::ISPOLAR, [] { return I(1, POLAR); }, [] { return I(0, BOOLEAN); }, 0},
      {"ispolar quaternion", op::ISPOLAR, [] { return Q(1, 2, 3, 4, POLAR); }, [] { return I(1, BOOLEAN); }, 0},
      // BINARY
      {"binary character", op::BINARY, [] { return withattributes(B('a', CHARACTERS), DG); },
       [] { return withattributes(B('a'), DG); }, 0},
      {"binary integer", op::BINARY, [] { return I(5, NUMBER, RD); }, [] { return I(5, BINARY, RD); }, 0},
      {"binary real", op::BINARY, [] { return R(2.5, LOGICAL, H); }, [] { return R(2.5, BINARY, H); }, 0},
      // NUMBER
      {"number binary 200", op::NUMBER, [] { return B(200); }, [] { return I(200); }, 0},
      {"number binary 255", op::NUMBER, [] { return withattributes(B(255), H); }, [] { return I(255); }, 0},
      {"number binary 0", op::NUMBER, [] { return B(0); }, [] { return I(0); }, 0},
      {"number binary integer", op::NUMBER, [] { return I(5, BINARY, RD | H); }, [] { return I(5); }, 0},
      {"number real", op::NUMBER, [] { return R(2.5, LOGICAL, RZ | DG); }, [] { return R(2.5); }, 0},
      {"number 0x48", op::NUMBER, [] { return C(1, 2, 0x48, DG); }, [] { return C(1, 2); }, 0},
      {"number quaternion", op::NUMBER, [] { return Q(1, 2, 3, 4, POLAR, RZ); },
       [] { return Q(1, 2, 3, 4); }, 0},
      {"number octonion", op::NUMBER, [] { return O({1, 2}, POLAR, DG); }, [] { return O({1, 2}); }, 0},
      // POLAR
      {"polar 3i4", op::POLAR, [] { return C(3, 4, NUMBER, DG); },
       [] { return C(5, 0.9272952180016122, 0x48, DG); }, 6},
      {"polar -2i0", op::POLAR, [] { return C(-2, 0); }, [] { return C(2, pi, 0x48); }, 6},
      {"polar cartesian", op::POLAR, [] { return C(3, 4, CARTESIAN, DG); },
       [] { return C(3, 4, POLAR, DG); }, 0},
      {"polar 0x48", op::POLAR, [] { return C(3, 4, 0x48); }, [] { return C(3, 4, POLAR); }, 0},
      {"polar polar", op::POLAR, [] { return Q(1, 2, 3, 4, POLAR, H); },
       [] { return Q(1, 2, 3, 4, POLAR, H); }, 0},
      {"polar integer", op::POLAR, [] { return I(5, BINARY, RD); }, [] { return I(5, BINARY, RD); }, 0},
      {"polar real", op::POLAR, [] { return R(2.5, 0x48); }, [] { return R(2.5, 0x48); }, 0},
      {"polar octonion", op::POLAR, [] { return O({1, 2}, CARTESIAN); },
       [] { return O({1, 2}, POLAR); }, 0},
      // CARTESIAN
      {"cartesian 5p", op::CARTESIAN, [] { return C(5, 0.9272952180016122); },
       [] { return convertedby(cartesiancomplex, C(5, 0.9272952180016122, 0x18)).e; }, 4},
      {"cartesian 2p", op::CARTESIAN, [] { return C(2, pi / 2, NUMBER, H); },
       [] { return C(0, 2, 0x18, H); }, 4},
      {"cartesian polar", op::CARTESIAN, [] { return C(5, 0.9, POLAR); },
       [] { return C(5, 0.9, CARTESIAN); }, 0},
      {"cartesian 0x18", op::CARTESIAN, [] { return Q(1, 2, 3, 4, 0x18); },
       [] { return Q(1, 2, 3, 4, CARTESIAN); }, 0},
      // RAD and DEG
      {"rad 180", op::RAD, [] { return I(180, BINARY, RD | H); }, [] { return R(pi, NUMBER, RD | H); }, 2},
      {"rad 90", op::RAD, [] { return R(90, LOGICAL, DG); },
       [] { return R(1.5707963267948966, NUMBER, DG); }, 2},
      {"rad complex", op::RAD, [] { return C(1, 2, CARTESIAN, DG | H); },
       [] { return C(1, 2, CARTESIAN, H); }, 0},
      {"rad octonion", op::RAD, [] { return O({1, 2}, POLAR, DG); }, [] { return O({1, 2}, POLAR); }, 0},
      {"deg pi", op::DEG, [] { return R(pi); }, [] { return R(180); }, 2},
      {"deg 1", op::DEG, [] { return I(1, NUMBER, DG); }, [] { return R(180 / pi, NUMBER, DG); }, 2},
      {"deg complex", op::DEG, [] { return C(1, 2); }, [] { return C(1, 2, NUMBER, DG); }, 0},
      {"deg quaternion", op::DEG, [] { return Q(1, 2, 3, 4, 0x48); },
       [] { return Q(1, 2, 3, 4, 0x48, DG); }, 0},
  };
}

// The conversions of quaternions and octonions are the helpers' own, with their counts.
std::vector<row> conversionrows() {
  // Builds rows whose expected components and flops come from calling the helper here. They show
  // that the opcode applies that helper, sets the right form, keeps the attributes and counts the
  // same work; they do not check the helper's arithmetic by itself.
  std::vector<row> rows;
  struct conversion {
    const char* name;
    uint16_t opcode;
    void (*helper)(double*, const double*);
    // Makes a new element at each call. The helper overwrites an octonion's block, so an element
    // that had been converted once could not serve as the operand again.
    std::function<dataelement()> source;
    // The form the opcode must leave on its result. The helper sees only an array of doubles and
    // cannot set it.
    uint16_t form;
  };
  conversion cs[] = {
      {"polar quaternion", op::POLAR, polarquat, [] { return Q(1, 2, 3, 4, NUMBER, DG); }, 0x48},
      {"polar real quaternion", op::POLAR, polarquat, [] { return Q(-2, 0, 0, 0); }, 0x48},
      {"polar octonion", op::POLAR, polarocto, [] { return O({1, 2, 0, 0, 5}); }, 0x48},
      {"cartesian quaternion", op::CARTESIAN, cartesianquat, [] { return Q(2, 0.5, 0.25, 1); }, 0x18},
      {"cartesian octonion", op::CARTESIAN, cartesianocto, [] { return O({2, 0.5, 0.25, 1, 0.1}); },
       0x18},
  };
  for (auto& c : cs) {
    // One conversion is run ahead of time just for its operation count, since a row stores flops
    // as a plain number and not as a maker.
    dataelement probe = c.source();
    double flops = convertedby(c.helper, probe).flops;
    // Releases the probe's block once. The converted element returned above shared that block and
    // was discarded without a release of its own, so this single call balances it.
    forget(probe);
    // The conversion is captured by value: the array cs ends with this function while the rows
    // live on, and a captured reference would dangle by the time a row is run.
    rows.push_back({c.name, c.opcode, c.source, [c] {
                      converted k = convertedby(c.helper, c.source());
                      // The source's attributes, such as DG on the first row, are left in place
                      // and so are expected on the result too.
                      k.e.form = c.form;
                      return k.e;
                    }, flops});
  }
  return rows;
}

// Adds nothing to the base fixture. It gives these tests a suite name of their own and a base for
// the sliced suite below.
struct TruthForms : Monadic {};

// Its cases run threads of their own: the suite takes the threads a case runs and is
// instantiated as Slots, as every suite whose cases run threads is (the ThreadSanitizer build's
// run takes them).
class TruthFormsSlices : public TruthForms, public testing::WithParamInterface<uint32_t> {};

TEST_F(TruthForms, InPlace) {
  checkrows(*this, rows(), 3, false, "in place");
  checkrows(*this, conversionrows(), 3, false, "in place");
}
// The same tables as InPlace with the flag turned on, so each function is seen both overwriting
// its operand and writing to a block of its own. A rule that reads a component after storing over
// it could pass here and fail in place.
TEST_F(TruthForms, NewBlock) {
  checkrows(*this, rows(), 3, true, "new block");
  checkrows(*this, conversionrows(), 3, true, "new block");
}
TEST_P(TruthFormsSlices, KernelSlices) {
  // The slots have to be running before the first row is checked; the calls that follow depend on
  // them to be cut into slices.
  startslots(GetParam());
  checkrows(*this, rows(), 9, false, "slices in place");
  checkrows(*this, rows(), 9, true, "slices new block");
  checkrows(*this, conversionrows(), 9, true, "slices new block");
}

INSTANTIATE_TEST_SUITE_P(Slots, TruthFormsSlices, ::testing::Values(3u));

// Every refusal is found before anything is written: the operand keeps its block and value.
TEST_F(TruthForms, RefusalsLeaveTheOperand) {
  // Elements of kinds that the functions below have no rule for. The braces zero the remaining
  // fields, so the second one has kind 0.
  dataelement unicode{};
  unicode.kind = UNICODE;
  dataelement none{};
  // Several operands put elements that could be converted ahead of the one that is refused. In
  // "number after conversions" B(1) and B(2) come before the plain 'a', so a function that wrote
  // as it went would already have changed two elements when it met the refusal. The nested rows do
  // the same one level down.
  checkrefusals({
      {"isbinary of characters", op::ISBINARY, [] { return text("ab"); }, 994},
      {"isnumber mixed", op::ISNUMBER, [] { return array({I(1), B('a', CHARACTERS), C(1, 2)}); }, 994},
      {"number after conversions", op::NUMBER, [] { return array({B(1), B(2), B('a', CHARACTERS)}); }, 811},
      {"number mixed", op::NUMBER, [] { return array({I(3, BINARY), R(2, BINARY), B('a', CHARACTERS)}); },
       811},
      {"number nested", op::NUMBER,
       [] { return array({B(7), sub(array({B(1), B('x', CHARACTERS)}))}); }, 811},
      {"binary of complex numbers", op::BINARY, [] { return scalar(C(1, 2)); }, 994},
      {"binary of quaternions", op::BINARY, [] { return array({Q(1, 2, 3, 4), Q(1, 2, 3, 4)}); }, 994},
      {"binary mixed", op::BINARY, [] { return array({I(1), O({1})}); }, 994},
      {"polar of a character", op::POLAR, [] { return text("a"); }, 994},
      {"cartesian mixed", op::CARTESIAN, [] { return array({C(3, 4), B('a', CHARACTERS)}); }, 994},
      {"rad of characters", op::RAD, [] { return text("ab"); }, 994},
      {"deg nested character", op::DEG, [] { return array({R(1), sub(text("ab"))}); }, 994},
      {"not of unicode", op::NOT, [unicode] { return scalar(unicode); }, 994},
      {"contradiction of kind 0", op::CONTRADICTION, [none] { return array({C(1, 1), none}, {}, COMPLEXED); }, 994},
      {"isboolean uniform subarray", op::ISBOOLEAN,
       [] {
         // The single element is a subarray, and clearing STRUCTURED makes the flags claim that
         // there is none. The contradiction has a code of its own, 991, where a kind without a
         // rule gives 994.
         point p = array({sub(reals({1.5}))});
         p.flags &= ~STRUCTURED;
         return p;
       }, 991},
  });
}

// The kind flags of a result must describe the elements it holds, not those of the operand. Flags
// left over from the operand, or one kind assumed for the whole result, would fail here.
TEST_F(TruthForms, KindsAreCollectedPerElement) {
  // NOT of BINARY and plain characters, uniform: characters and integers.
  put(array({B(0x0F), B('a', CHARACTERS), B(' ', CHARACTERS)}));
  ASSERT_EQ(call(op::NOT), 0);
  // The BINARY character stays a character while the two plain ones become integers, so an operand
  // of one kind gives a result of two, and COMPLEXED has to appear.
  EXPECT_EQ(top->flags & (KINDBITS | COMPLEXED), HASASCII | HASINTEGER | COMPLEXED);
  // 0x0F turns into its complement 0xF0, 'a' counts as true and gives 0, and the blank counts as
  // false and gives 1.
  EXPECT_EQ(describe(*top), "[3] '\xF0' 0 1");
  // RAD of integers: reals alone.
  put(integers({180, 90}));
  ASSERT_EQ(call(op::RAD), 0);
  // HASINTEGER must be gone, although both operands were integers.
  EXPECT_EQ(top->flags & (KINDBITS | COMPLEXED), HASREAL);
  // CONTRADICTION of reals and complex numbers: integers and reals.
  put(array({R(0.5), C(1, 1), R(2)}));
  ASSERT_EQ(call(op::CONTRADICTION), 0);
  // 0.5 and 2 give integer zeros and the complex number gives a real 1. The printed text below
  // looks the same for an integer 1, so only the flags tell the two kinds apart.
  EXPECT_EQ(top->flags & (KINDBITS | COMPLEXED), HASINTEGER | HASREAL | COMPLEXED);
  EXPECT_EQ(describe(*top), "[3] 0 1 0");
  // A nested operand gives nested answers.
  put(array({I(1), sub(array({R(0.5), sub(reals({2}))}))}));
  ASSERT_EQ(call(op::ISBOOLEAN), 0);
  // Each answer stands where its operand stood, two levels down included: 1 is boolean, 0.5 and 2
  // are not.
  EXPECT_EQ(describe(*top), "[2] 1 <[2] 0 <[1] 0>>");
  EXPECT_EQ(top->flags & (STRUCTURED | KINDBITS), STRUCTURED | HASINTEGER);
}

// In place an octonion that becomes an integer or a real lets its component block go; a value
// held twice keeps its blocks and values.
TEST_F(TruthForms, OctonionBlocksAreReleasedOnce) {
  // These opcodes answer with an integer or a real, so the result has no place for the component
  // block and the hold on it must be given up during the call.
  for (uint16_t opcode : {op::ISBOOLEAN, op::ISPOLAR, op::CONTRADICTION}) {
    dataelement a = O({1, 0, 1}), b = O({0.5});
    takeblock(a.octonion);  // the test's own holds, to read the counts
    takeblock(b.octonion);
    put(array({a, b}));
    // Each block has two holds at this point, the element's and the test's. Without the test's
    // own, the block would be gone after the call and its count could not be read.
    ASSERT_EQ(call(opcode), 0) << opcode;
    // One hold left means that the element's was given up exactly once; a count of 2 would be a
    // leak.
    EXPECT_EQ(blockcount(a.octonion), 1) << opcode;
    EXPECT_EQ(blockcount(b.octonion), 1) << opcode;
    release(a.octonion);
    release(b.octonion);
  }
  // These opcodes keep the kind, so the result needs component blocks. A count of 1 on the first
  // shows that the result alone holds it and does not share it with another value.
  for (uint16_t opcode : {op::NUMBER, op::POLAR, op::CARTESIAN, op::LOGICAL, op::NOT, op::DEG}) {
    outcome o = apply(opcode, [] { return array({O({3, 4}), O({0.5, 2}, POLAR)}); }, true);
    ASSERT_EQ(o.code, 0);
    dataelement* e = o.result.data_pointer;
    EXPECT_EQ(blockcount(e[0].octonion), 1) << opcode;
    EXPECT_EQ(e[0].name, nullptr) << opcode;
    dropvalue(&o.result);
  }
  // Two elements sharing one component block each get one of their own in place.
  dataelement o = O({3, 4});
  dataelement twin = o;
  // The assignment above copied only the pointer, so a second hold is needed for the second
  // element. Without it the two elements would release the block twice while it was counted once.
  takeblock(twin.octonion);
  put(array({o, twin}));
  // Converting in place through the shared block would run the second conversion on the output of
  // the first instead of on 3 and 4. Separate blocks with equal contents, each starting with 5,
  // rule that out.
  ASSERT_EQ(call(op::POLAR), 0);
  EXPECT_NE(top->data_pointer[0].octonion, top->data_pointer[1].octonion);
  EXPECT_EQ(element(top->data_pointer[0]), element(top->data_pointer[1]));
  EXPECT_EQ(top->data_pointer[0].octonion[0], 5);
}

// A scalar that keeps its name keeps each holder's hold of it; one that loses its name in place
// lets its hold go.
TEST_F(TruthForms, NamedScalars) {
  // A function that leaves the value as it is keeps its name; RAD and DEG of an integer or a
  // real change it, and the name, which stood for the old value, goes.
  struct kept {
    uint16_t opcode;
    std::function<dataelement()> element;
    // Whether the result is expected to carry the NAMED attribute after the call.
    bool named;
  };
  // What counts is whether the value changes, not the form: POLAR of a CARTESIAN 3i4 changes only
  // the form and keeps the name. RAD of 1e-15 gives about 1.7e-17, a tiny difference in absolute
  // terms, and still has to lose the name.
  kept cases[] = {
      {op::BINARY, [] { return I(1); }, true},
      {op::POLAR, [] { return I(1); }, true},
      {op::CARTESIAN, [] { return R(2.5); }, true},
      {op::LOGICAL, [] { return I(1, BOOLEAN); }, true},
      {op::LOGICAL, [] { return R(0.5, LOGICAL); }, true},
      {op::POLAR, [] { return C(3, 4, CARTESIAN); }, true},
      {op::DEG, [] { return C(1, 2); }, true},
      {op::RAD, [] { return R(1e-15, LOGICAL); }, false},
      {op::DEG, [] { return I(1); }, false},
  };
  for (auto& c : cases) {
    point variable = scalar(named(c.element(), "#IO"));
    char* name = variable.data_pointer[0].name;
    // The test's hold brings the name's count to 2, together with that of the variable, and keeps
    // the name readable after the variable is dropped.
    takeblock(name);
    // Repeating the call makes a miscount add up: a hold leaked or released once too often in a
    // round moves the count away from 2.
    for (int i = 0; i < 3; ++i) {
      *top = variable;
      // The plain assignment copies the pointer without counting it. With this hold the value
      // belongs to both the variable and the stack, so the call must leave the variable's element
      // untouched for the next round.
      holdvalue(top);
      ASSERT_EQ(call(c.opcode), 0);
      EXPECT_EQ((top->data_pointer[0].attributes & NAMED) != 0, c.named) << c.opcode;
      dropvalue(top);
      *top = point{};
      // Once the result is dropped, only the variable and the test hold the name, whether the
      // result had kept it or not.
      EXPECT_EQ(blockcount(name), 2) << c.opcode;
    }
    dropvalue(&variable);
    EXPECT_EQ(blockcount(name), 1);
    release(name);
  }
  // NOT of a named BINARY scalar held by the stack alone loses the name.
  put(scalar(named(I(5, BINARY), "x")));
  // The pointer is saved before the call, because NOT is expected to take the name off the element
  // and it could not be found there afterwards.
  char* name = top->data_pointer[0].name;
  takeblock(name);
  ASSERT_EQ(call(op::NOT), 0);
  EXPECT_EQ(top->data_pointer[0].attributes & NAMED, 0);
  // The stack was the only holder of the value, so nothing else keeps the name, and the count
  // falls from 2 to the test's own hold.
  EXPECT_EQ(blockcount(name), 1);
  release(name);
}

// Serial results against results in 3, 5 and 9 slots, field by field, flops and codes included.
class TruthFormsParity : public Monadic, public ::testing::WithParamInterface<uint32_t> {};

// Builds an operand that mixes kinds, forms and edge values. Twelve integers and reals are there
// in any case; hypercomplex adds twelve complex numbers, quaternions and octonions, and characters
// adds three or four. With both flags it has 27 * 4 + 1 = 109 elements.
point numbersfixture(bool characters, bool hypercomplex) {
  std::vector<dataelement> base = {
      I(0), I(-7), I(INT64_MAX, BINARY), I(5, BOOLEAN), I(2, LOGICAL, NM), R(-0.0), R(nan_),
      R(0.5), R(1.5, LOGICAL), R(2.5, BINARY, H), R(0.25, BOOLEAN), R(180, NUMBER, DG)};
  if (hypercomplex) {
    std::vector<dataelement> more = {
        C(3, 4), C(1.5, -2.5, POLAR, H), C(0, 0, BOOLEAN), C(2, 0, LOGICAL), C(1, 2, CARTESIAN),
        Q(0.5, 0.25, 0.25, nan_), Q(-2, 0, 0, 0, LOGICAL), Q(1, 2, 3, 4, 0x18, RD),
        O({}), O({-4, 1}, BOOLEAN), O({1, 1, 1, 1, 1, 1, 1, nan_}, POLAR), O({3, 4})};
    base.insert(base.end(), more.begin(), more.end());
  }
  if (characters) {
    base.push_back(B(0x0F));
    base.push_back(B(0));
    base.push_back(B(200));
    // NUMBER refuses a plain character, so 'a' is left out when both flags are set and that mix
    // can be converted to the end. With characters alone it is present and gives the refused
    // NUMBER run below.
    if (!hypercomplex) base.push_back(B('a', CHARACTERS));
  }
  std::vector<dataelement> es;
  for (int i = 0; i < 4; ++i)
    for (const dataelement& e : base) {
      dataelement c = e;
      if (e.kind == OCTONION) {
        // Every copy of an octonion gets a block of its own. A copied element would only repeat
        // the pointer, and the four rounds would then share one block that was counted once.
        c.octonion = newblockof<double>(8);
        std::memcpy(c.octonion, e.octonion, 8 * sizeof(double));
      }
      es.push_back(c);
    }
  // Releases the base elements only after all four rounds have read from them. The copies in es
  // own separate blocks and are not affected.
  for (dataelement& e : base) forget(e);
  // Added once, after the repeated elements, so the last position leads two levels down and the
  // slices have to deal with nested values too.
  es.push_back(sub(array({I(3), C(0.5, 1), sub(reals({0.25, 2}))})));
  return array(es);
}

// Runs each opcode on the fixture serially and again with the given number of slots. Makers are
// passed instead of values, so that each run can start from an operand that no earlier one has
// overwritten.
TEST_P(TruthFormsParity, ResultsEqualTheSerialOnes) {
  std::vector<paritycase> runs;
  // These opcodes take BINARY characters beside every number kind, so they get the fullest mix.
  for (uint16_t o : {op::NOT, op::LOGICAL, op::CONTRADICTION, op::ISBOOLEAN, op::ISLOGICAL,
                     op::NUMBER})
    runs.push_back({o, [] { return numbersfixture(true, true); }});
  // The refusal rows show opcodes of this group, such as ISBINARY, POLAR and RAD, turning down any
  // character, so this mix has none and the runs compare results and not just codes.
  for (uint16_t o : {op::ISBINARY, op::ISNUMBER, op::ISCARTESIAN, op::ISPOLAR, op::POLAR,
                     op::CARTESIAN, op::RAD, op::DEG})
    runs.push_back({o, [] { return numbersfixture(false, true); }});
  runs.push_back({op::BINARY, [] { return numbersfixture(true, false); }});
  // Refused alike: at a character, and at a complex number.
  runs.push_back({op::NUMBER, [] { return numbersfixture(true, false); }});
  runs.push_back({op::BINARY, [] { return numbersfixture(true, true); }});
  checkparity(runs, GetParam());
}

// The full mix of 109 elements cannot be divided evenly by 3, 5 or 9, so the slots cannot all get
// the same number of elements.
INSTANTIATE_TEST_SUITE_P(Slots, TruthFormsParity, ::testing::Values(3u, 5u, 9u));

}  // namespace
