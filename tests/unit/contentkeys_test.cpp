/*
 * Builds values point by point in memory and compares the text key that TOAddr gives each with the
 * expected characters. The helpers scalar, vector, text and operatorpoint lay out a point and its
 * blocks, key turns the point into a string, and number does the same for the writers of single
 * numbers. Keys must agree for equal content, differ where content differs, and leave the keyed
 * value as it was. Blocks are counted, so a test lets go of what it made by dropvalue or release,
 * unless a box has taken the value over.
 */
#include "core/contentkeys.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "core/instructions.h"

namespace {

// TOAddr returns its text in a counted block that the caller must let go of, so the text is copied
// before the release.
std::string key(const point& p) {
  char* k = TOAddr(p, 0);
  std::string s(k);
  release(k);
  return s;
}

// The element's value is left for the caller to fill in, and the caller owns the block. Rank 0 and
// the missing shape come from the zeroed point.
point scalar(int32_t kind, uint16_t form, uint32_t kindflags) {
  point p{};
  p.flags = ISSCALAR | ISONEELEMENT | kindflags;
  p.elements = 1;
  p.data_pointer = newdata(1);
  p.data_pointer[0].kind = kind;
  p.data_pointer[0].form = form;
  return p;
}

// Gives the point its own shape and data blocks. The elements' kinds and values are still to be
// set, and flags must name the kinds that the caller will put in.
point vector(uint32_t n, uint32_t flags) {
  point p{};
  p.rank = 1;
  p.flags = ISVECTOR | flags;
  p.depth = 1;
  p.elements = n;
  int64_t extent = n;
  p.shape_pointer = newshape(&extent, 1);
  p.data_pointer = newdata(n);
  return p;
}

point text(const char* s) {
  point p = vector(static_cast<uint32_t>(std::strlen(s)), HASASCII);
  for (uint32_t i = 0; i < p.elements; ++i) {
    p.data_pointer[i].kind = ASCII;
    p.data_pointer[i].ascii = static_cast<unsigned char>(s[i]);
  }
  return p;
}

// Runs one writer in a buffer of NUMBERROOM characters and checks that the length it returns is
// where the terminator stands.
std::string number(int (*writer)(char*, double), double x) {
  char out[NUMBERROOM];
  int n = writer(out, x);
  EXPECT_EQ(static_cast<size_t>(n), std::strlen(out));
  return out;
}

// Digits are base 16 with @ for 0, A for 1 up to O for 15, the lowest digit first: -20 is 4 +
// 1*16, hence "-DA". The least 64-bit integer has no positive counterpart in 64 bits, and its key
// ends in H, since 8*16^15 is 2^63.
TEST(ContentKeys, IntegerDigits) {
  struct {
    int64_t v;
    const char* key;
  } cases[] = {{0, "@"}, {1, "A"}, {16, "@A"}, {-20, "-DA"}, {-1, "-A"}, {255, "OO"}, {256, "@@A"},
               {std::numeric_limits<int64_t>::min(), "-@@@@@@@@@@@@@@@H"},
               {std::numeric_limits<int64_t>::max(), "OOOOOOOOOOOOOOOG"}};
  for (auto& c : cases) {
    char out[NUMBERROOM];
    int n = itox(out, c.v);
    EXPECT_STREQ(out, c.key) << c.v;
    EXPECT_EQ(n, static_cast<int>(std::strlen(c.key)));
  }
}

// A real is written as exponent, colon, then digits with the highest first, the reverse of an
// integer: 2.5 is 2 + 8/16, so B and H follow the colon. realtox gives an integral real the
// integer's digits and a negative zero the key of 0.
TEST(ContentKeys, RealDigitsAndSpecialCodes) {
  EXPECT_EQ(number(rtox, 0.5), "@:@H");
  EXPECT_EQ(number(rtox, -2.5), "@:-BH");
  EXPECT_EQ(number(realtox, 2.5), "@:BH");
  EXPECT_EQ(number(realtox, 3.0), "C");
  EXPECT_EQ(number(realtox, -0.0), "@");
  EXPECT_EQ(number(realtox, std::nan("")), "X");
  EXPECT_EQ(number(realtox, INFINITY), "");
  EXPECT_EQ(number(realtox, -INFINITY), "-");
  // Beyond 2^63 an integral value takes the exponent form.
  EXPECT_NE(number(realtox, 9223372036854775808.0).find(':'), std::string::npos);
  // The scale of the largest reals stays finite, so neighbouring magnitudes keep their digits.
  std::string big = number(realtox, 1e308), bigger = number(realtox, 1.7e308);
  EXPECT_NE(big, bigger);
  EXPECT_GT(big.size(), big.find(':') + 1);
  // The two smallest positive doubles, one twice the other, must still get different keys.
  EXPECT_NE(number(realtox, 5e-324), number(realtox, 1e-323));
}

TEST(ContentKeys, ScalarsAndVectors) {
  point i5 = scalar(INTEGER, NUMBER, HASINTEGER);
  i5.data_pointer[0].integer = 5;
  point r5 = scalar(REAL, NUMBER, HASREAL);
  r5.data_pointer[0].real = 5.0;
  EXPECT_EQ(key(i5), "`\\E)`");
  EXPECT_EQ(key(r5), "`\\E)`");
  EXPECT_EQ(r5.data_pointer[0].kind, REAL);  // a scalar is not demoted

  point empty{};
  empty.rank = 1;
  empty.flags = ISVECTOR | ISEMPTY;
  EXPECT_EQ(key(empty), ".");
  point nodata{};
  nodata.flags = ISSCALAR;
  EXPECT_EQ(key(nodata), "$.");

  point ab = text("ab");
  EXPECT_EQ(key(ab), "ab");
  point nested = vector(1, STRUCTURED);
  nested.depth = 2;
  nested.data_pointer[0].kind = SUBARRAY;
  // The box takes over ab's blocks, so dropping nested lets go of them and ab is not dropped
  // itself.
  nested.data_pointer[0].subarray = newbox(ab);
  EXPECT_EQ(key(nested), "(('ab'))");
  dropvalue(&nested);
  dropvalue(&i5);
  dropvalue(&r5);
}

TEST(ContentKeys, TailShapeAndCondition) {
  point m{};
  m.rank = 2;
  m.flags = ISARRAY | HASINTEGER;
  m.depth = 1;
  m.elements = 6;
  int64_t extents[2] = {2, 3};
  m.shape_pointer = newshape(extents, 2);
  m.data_pointer = newdata(6);
  for (int i = 0; i < 6; ++i) m.data_pointer[i].kind = INTEGER;
  std::string k = key(m);
  // The extents 2 and 3 appear as the digits B and C, each after a $, and these six characters
  // close the key.
  EXPECT_EQ(k.substr(k.size() - 6), "[$B$C]");
  m.flags |= CONDITIONAL;
  // The condition is appended behind the shape, so cutting at the length of the unconditioned key
  // leaves just the suffix.
  EXPECT_EQ(key(m).substr(k.size()), "?n");
  m.flags |= YES;
  EXPECT_EQ(key(m).substr(k.size()), "?y");
  dropvalue(&m);
}

// The real 1.0 beside the character 'a': a value whose key shows the real as an integer.
point realandcharacter() {
  point v = vector(2, HASREAL | HASASCII | COMPLEXED);
  v.data_pointer[0].kind = REAL;
  v.data_pointer[0].real = 1.0;
  v.data_pointer[1].kind = ASCII;
  v.data_pointer[1].ascii = 'a';
  return v;
}

// An integral real has the integer's key, and keying leaves it a real in its block.
TEST(ContentKeys, MixedValueKeysIntegralRealsAsIntegers) {
  point v = realandcharacter();
  EXPECT_EQ(key(v), "(\\A'a')");
  EXPECT_EQ(v.data_pointer[0].kind, REAL);
  EXPECT_EQ(v.data_pointer[0].real, 1.0);
  dropvalue(&v);
}

// A block shared with other holders is keyed alike and never written, nested or not.
TEST(ContentKeys, ASharedBlockIsNotDemoted) {
  point v = realandcharacter();
  point other = v;
  // Copying a point copies its pointers without counting them, so the second holder has to be
  // counted here.
  holdvalue(&other);
  EXPECT_EQ(key(v), "(\\A'a')");
  EXPECT_EQ(v.data_pointer[0].kind, REAL);
  point outer = vector(1, STRUCTURED);
  outer.data_pointer[0].kind = SUBARRAY;
  outer.data_pointer[0].subarray = newbox(other);  // the box takes over the second hold
  point second = outer;
  holdvalue(&second);
  dropvalue(&v);  // the inner block is held once, through the shared outer one
  key(outer);
  EXPECT_EQ(outer.data_pointer[0].subarray->data_pointer[0].kind, REAL);
  dropvalue(&second);
  dropvalue(&outer);
}

// Trailing zero components are left out but the first always stays: {3, 0} gives C and {0, 0}
// gives @. A zero before a nonzero component is kept, as i@ in {1, 0, 2, 0}, and the NUMBER form
// puts a # in front.
TEST(ContentKeys, HypercomplexComponents) {
  struct {
    int32_t kind;
    uint16_t form;
    double c[4];
    const char* key;
  } cases[] = {
      {COMPLEX, NUMBER, {1, 2}, "`\\#AiB)`"},
      {COMPLEX, CARTESIAN, {3, 0}, "`\\C)`"},
      {COMPLEX, CARTESIAN, {0, 0}, "`\\@)`"},
      {QUATERNION, CARTESIAN, {1, 0, 2, 0}, "`\\Ai@jB)`"},
      {QUATERNION, NUMBER, {0, 0, 0, -1}, "`\\#@i@j@k-A)`"},
  };
  for (auto& c : cases) {
    point p = scalar(c.kind, c.form, kindflag(c.kind));
    if (c.kind == COMPLEX) std::memcpy(p.data_pointer[0].complex, c.c, 2 * sizeof(double));
    else std::memcpy(p.data_pointer[0].quaternion, c.c, 4 * sizeof(double));
    EXPECT_EQ(key(p), c.key);
    dropvalue(&p);
  }
  point o = scalar(OCTONION, CARTESIAN, HASOCTONION);
  // Octonion components lie in a block of their own, which goes with the value when it is dropped.
  // The expected key shows zeros for components 0 to 4, so the test relies on newblockof giving
  // zeroed storage.
  o.data_pointer[0].octonion = newblockof<double>(8);
  o.data_pointer[0].octonion[5] = 2;
  EXPECT_EQ(key(o), "`\\@i@j@k@l@mB)`");
  dropvalue(&o);
  // A polar value is keyed by its modulus and angle: i is 1 at a quarter turn.
  point polar = scalar(COMPLEX, POLAR, HASCOMPLEX);
  // The element holds Cartesian components even though its form is POLAR. The key therefore has
  // modulus 1 as A, then p and the angle, whose digits realtox supplies.
  polar.data_pointer[0].complex[1] = 1;
  std::string k = key(polar);
  char angle[NUMBERROOM];
  realtox(angle, M_PI / 2);
  EXPECT_EQ(k, std::string("`\\Ap") + angle + ")`");
  dropvalue(&polar);
}

TEST(ContentKeys, EqualContentEqualKeys) {
  point a = text("hello"), b = text("hello"), c = text("hellp");
  EXPECT_EQ(key(a), key(b));
  EXPECT_NE(key(a), key(c));
  point u = scalar(UNICODE, 0, HASUNICODE);
  u.data_pointer[0].unicode = 0x4A1;
  // A character code is keyed in ordinary hexadecimal, highest digit first, where A means ten; as
  // an integer, 0x4A1 would be keyed AJD.
  EXPECT_EQ(key(u), "`'4A1')`");
  for (point* p : {&a, &b, &c, &u}) dropvalue(p);
}

// Makes an instruction point, which owns no blocks and needs no drop. For REDUCE and SCAN, aux
// carries the opcode of the function applied.
point operatorpoint(uint16_t opcode, uint16_t aux) {
  point p{};
  p.rank = OPERATOR;
  p.flags = ISOPERATOR;
  p.opcode = opcode;
  p.aux = aux;
  return p;
}

TEST(ContentKeys, InstructionsAndFunctionBodies) {
  // REDUCE and SCAN of ADD share one key. The SUBTRACT case below shows the form without a short
  // name: two characters for the function, then two for the instruction.
  EXPECT_EQ(key(operatorpoint(op::REDUCE, op::ADD)), "sU");
  EXPECT_EQ(key(operatorpoint(op::SCAN, op::ADD)), "sU");
  EXPECT_EQ(key(operatorpoint(op::REDUCE, op::OR)), "aN");
  std::string reduceminus = std::string(Addressnames[op::SUBTRACT], 2) +
                            std::string(Addressnames[op::REDUCE], 2);
  EXPECT_EQ(key(operatorpoint(op::REDUCE, op::SUBTRACT)), reduceminus);
  EXPECT_EQ(key(operatorpoint(op::SHAPE, 0)), std::string(Addressnames[op::SHAPE], 2));

  point* body = newblockof<point>(3);  // a counted block, as every function's body is
  // Point 0 of a body holds the count of locals, so the code starts at point 1.
  body[1] = operatorpoint(op::REDUCE, op::ADD);
  point f{};
  f.rank = FUNCTION;
  f.flags = ISFUNCTION;
  f.arguments = 1;
  f.body = body;
  EXPECT_EQ(key(f), "mOsU;");
  body[0].locals = 1;  // "vAAmO" has odd length: the code starts after a blank
  EXPECT_EQ(key(f), "vAAmO sU;");
  f.arguments = 5;
  body[0].locals = 0;
  f.flags |= ISOPERATOR;
  // The argument count 5 is written as the digit E between aR and fU, and ISOPERATOR adds oP after
  // the closing semicolon.
  EXPECT_EQ(key(f), "aREfU sU;oP");  // odd length again
  // A count of -1 leaves fU alone, which is even in length, so no blank comes before the code.
  f.arguments = -1;
  EXPECT_EQ(key(f), "fUsU;oP");
  release(body);

  char name[] = "x";
  point v{};
  v.rank = VARIABLE;
  v.flags = ISVARIABLE;
  v.name = name;
  v.scope = namescope::SAIL;
  // A name is followed by a blank, which stays in front of a condition's suffix too. The name is
  // an array on the stack, so v is never dropped.
  EXPECT_EQ(key(v), "$x ");
  v.rank = ADDRESS;
  EXPECT_EQ(key(v), "@x ");
  point local{};
  local.rank = LOCALVARIABLE;
  local.flags = ISVARIABLE | ISLOCAL;
  local.data_pointer = newdata(1);
  EXPECT_EQ(key(local), "&A");
  local.rank = LOCALADDRESS;
  EXPECT_EQ(key(local), "@&A");
  // A body's conditioned name points are keyed with their condition, as a constant is.
  local.flags |= CONDITIONAL | YES;
  EXPECT_EQ(key(local), "@&A?y");
  v.flags |= CONDITIONAL;
  EXPECT_EQ(key(v), "@x ?n");
  v.rank = LABEL;
  // A LABEL is keyed just as an ADDRESS of the same name is.
  EXPECT_EQ(key(v), "@x ?n");
  v.rank = VARIABLE;
  EXPECT_EQ(key(v), "$x ?n");
  release(local.data_pointer);
  point unused{};
  unused.rank = UNUSED;
  unused.flags = ISVARIABLE;
  EXPECT_EQ(key(unused), "X");
}

TEST(ContentKeys, LargeNestedValueGrowsTheBuffer) {
  const uint32_t items = 40;
  std::string item(500, 'q');
  point v = vector(items, STRUCTURED);
  v.depth = 2;
  for (uint32_t i = 0; i < items; ++i) {
    v.data_pointer[i].kind = SUBARRAY;
    v.data_pointer[i].subarray = newbox(text(item.c_str()));
  }
  std::string k = key(v);
  // Each string of 500 gains a parenthesis and a quote on either side, and the outer pair adds 2:
  // 2 + 40*504 = 20162 characters, with nothing between the items.
  EXPECT_EQ(k.size(), 2 + items * (item.size() + 4));
  EXPECT_EQ(k.substr(0, 4), "(('q");
  dropvalue(&v);
}

}  // namespace
