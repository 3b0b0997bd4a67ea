/*
 * Translates short source texts into points and checks what those points hold: kind, form,
 * attributes, flags, shape, storage and the place where reading stopped. Most tests pass a text to
 * sentence() or text(), while the stream tests call fill() directly; the points land in code and
 * the count comes back as a number that includes a closing point whose flags are 0. Messages are
 * then looked up in err and echoed characters in out. Tables of expected values drive the larger
 * tests, with expectnumber() comparing a scalar point against its row. A direct fill() that reuses
 * the code area follows a release() of the points written before.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/kinds.h"
#include "core/instructions.h"
#include "core/exception.h"
#include "core/math.h"
#include "core/printer.h"
#include "core/symtab.h"
#include "translator/tokens.h"
#include "translation.h"

namespace {

constexpr double PI = 3.141592653589793;

// Adds two shorthands for reading the translated points to the fixture, so that the tests can name
// a point by its index in code.
class Translate : public Translation {
 protected:
  // Reads through data_pointer without a check, so point i must have data: for the empty string ''
  // that pointer is null, and this call would dereference it.
  const dataelement& element(int i = 0) { return code[i].data_pointer[0]; }
  // Compares the flags for equality, so a call point, which carries ISVARIABLE beside ISOPERATOR,
  // does not count as an operator here.
  bool isoperator(int i, uint16_t opcode) {
    return code[i].rank == OPERATOR && code[i].flags == ISOPERATOR && code[i].opcode == opcode;
  }
};

// One row of expectations for a scalar literal. Components a row leaves out are zero by aggregate
// initialisation, so {1, 2} for a complex number leaves six unused zeros behind it.
struct Number {
  const char* text;
  int32_t kind;
  uint16_t form;
  uint16_t attributes;
  double value[8];
};

// The components of element e as doubles, for every number kind.
std::vector<double> components(const dataelement& e) {
  switch (e.kind) {
    // The cast rounds integers beyond 2^53, which is why the large integers are compared through
    // the integer field in a table of their own.
    case INTEGER: return {static_cast<double>(e.integer)};
    case REAL: return {e.real};
    case COMPLEX: return {e.complex[0], e.complex[1]};
    // Two pointers cannot become doubles, so these braces pick the vector's range constructor and
    // copy four components; the two doubles of the complex case make a two-element list instead.
    case QUATERNION: return {e.quaternion, e.quaternion + 4};
    case OCTONION: return {e.octonion, e.octonion + 8};
    case ASCII: return {static_cast<double>(e.ascii)};
    // An unexpected kind gives an empty vector, which then fails the size check in expectnumber(),
    // as componentcount() is at least 1.
    default: return {};
  }
}

size_t componentcount(int32_t kind) {
  switch (kind) {
    case COMPLEX: return 2;
    case QUATERNION: return 4;
    case OCTONION: return 8;
    default: return 1;
  }
}

// Checks one point as a scalar number: rank 0, no shape, one element, depth 0, then the element
// itself against the row. The trace adds the literal's text to a failure, since the tables run
// many literals through the same lines.
void expectnumber(const point& p, const Number& n) {
  SCOPED_TRACE(n.text);
  EXPECT_EQ(p.rank, 0);
  EXPECT_EQ(p.flags, ISSCALAR | kindflag(n.kind));
  EXPECT_EQ(p.shape_pointer, nullptr);
  EXPECT_EQ(p.elements, 1u);
  EXPECT_EQ(p.depth, 0);
  // A failed ASSERT returns from this helper alone; the calling test goes on with its next row.
  ASSERT_NE(p.data_pointer, nullptr);
  const dataelement& e = p.data_pointer[0];
  EXPECT_EQ(e.kind, n.kind);
  EXPECT_EQ(e.form, n.form);
  EXPECT_EQ(e.attributes, n.attributes);
  if (n.kind == COMPLEX || n.kind == OCTONION) {
    EXPECT_EQ(e.name, nullptr);
  }
  std::vector<double> got = components(e);
  // Must hold before the loop, which uses the size of got to index the eight expected values.
  ASSERT_EQ(got.size(), componentcount(n.kind));
  for (size_t i = 0; i < got.size(); ++i) {
    // A NaN is unequal to itself, so it needs its own test; the other values may differ by the
    // four units in the last place that EXPECT_DOUBLE_EQ allows.
    if (std::isnan(n.value[i])) {
      EXPECT_TRUE(std::isnan(got[i])) << i;
    } else {
      EXPECT_DOUBLE_EQ(got[i], n.value[i]) << i;
    }
  }
}

const double inf = INFINITY;
const double nan = NAN;

TEST_F(Translate, IntegersAndReals) {
  // The kind follows the value, not the spelling: 1E3 is the integer 1000, while 1E-3 is real.
  // 9223372036854775808 is one more than INT64_MAX and so becomes real, as does
  // 922337203685477581E1. The literals are split after \xAF because a hex escape would take a
  // following digit 5 as part of itself.
  const Number cases[] = {
      {"5", INTEGER, NUMBER, 0, {5}},
      {"\xAF" "5", INTEGER, NUMBER, 0, {-5}},
      {"-5", INTEGER, NUMBER, 0, {-5}},
      {"1E3", INTEGER, NUMBER, 0, {1000}},
      {"1e+3", INTEGER, NUMBER, 0, {1000}},
      {"1E-3", REAL, NUMBER, 0, {0.001}},
      {"1e\xAF" "3", REAL, NUMBER, 0, {0.001}},
      {".5", REAL, NUMBER, 0, {0.5}},
      {"-2.25e1", REAL, NUMBER, 0, {-22.5}},
      {"9223372036854775808", REAL, NUMBER, 0, {9223372036854775808.0}},
      {"-9223372036854775809", REAL, NUMBER, 0, {-9223372036854775808.0}},
      {"1E20", REAL, NUMBER, 0, {1e20}},
      {"1E19", REAL, NUMBER, 0, {1e19}},
      {"922337203685477581E1", REAL, NUMBER, 0, {9223372036854775810.0}},
      {"Inf", REAL, NUMBER, 0, {inf}},
      {"Infinity", REAL, NUMBER, 0, {inf}},
      {"-Inf", REAL, NUMBER, 0, {-inf}},
      {"\xAF" "Inf", REAL, NUMBER, 0, {-inf}},
      {"NaN", REAL, NUMBER, 0, {nan}},
      {"nan", REAL, NUMBER, 0, {nan}},
  };
  for (const Number& n : cases) {
    // Two points are written: the number and the closing one.
    ASSERT_EQ(sentence(std::string(n.text) + " ."), 2) << n.text;
    expectnumber(code[0], n);
    EXPECT_EQ(code[1].flags, 0u);
  }
  // Integers in the 64-bit range are exact, also beyond the 53 bits of a double.
  const std::pair<const char*, int64_t> exact[] = {
      {"9007199254740993", 9007199254740993},
      {"-9007199254740993", -9007199254740993},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775807", -INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"\xAF" "9223372036854775808", INT64_MIN},
      {"00000000000000000000009223372036854775807", INT64_MAX},
      {"922337203685477580E1", 9223372036854775800},
      {"9E18", 9000000000000000000},
      {"1E+18", 1000000000000000000},
      {"0E400", 0},
  };
  for (const auto& [text, value] : exact) {
    ASSERT_EQ(sentence(std::string(text) + " ."), 2) << text;
    ASSERT_EQ(element().kind, INTEGER) << text;
    EXPECT_EQ(element().integer, value) << text;
  }
}

// A literal integer of 0 to 255 takes the shared block of its value, which the run pushes
// without a hold and never writes; every other literal, one of another form or kind included,
// a block of its own.
TEST_F(Translate, SmallIntegerLiteralsTakeTheSharedBlockOfTheirValue) {
  // 1E2 shares the block of 100 because its value and form match those of a plain 100. 0#1 is a
  // character and 0#111111111 the integer 511, both of BINARY form, so they take blocks of their
  // own.
  const std::pair<const char*, bool> cases[] = {
      {"0", true},     {"1", true},      {"255", true},  {"1E2", true},  {"256", false},
      {"-1", false},   {"1.0", false},   {"0#1", false}, {"0#111111111", false},
  };
  for (const auto& [text, shared] : cases) {
    ASSERT_EQ(sentence(std::string(text) + " ."), 2) << text;
    // Compares addresses, not values: an equal number in a separate block counts as not shared.
    EXPECT_EQ(code[0].data_pointer == sharedcopy(element()), shared) << text;
    EXPECT_EQ(code[0].flags, ISSCALAR | kindflag(element().kind)) << text;
  }
}

TEST_F(Translate, HypercomplexCartesianForms) {
  // The letters i to o place a value in components 1 to 7, and the highest one sets the kind: i
  // gives a complex number, j or k a quaternion, m or o an octonion. So 1o8 fills components 0 and
  // 7 and leaves zeros between. A leading # turns the form from CARTESIAN to NUMBER, and a leading
  // r sets RADIANS without changing the values.
  const Number cases[] = {
      {"1i2", COMPLEX, CARTESIAN, 0, {1, 2}},
      {"#1i2", COMPLEX, NUMBER, 0, {1, 2}},
      {"r1i2", COMPLEX, CARTESIAN, RADIANS, {1, 2}},
      {"r2i3", COMPLEX, CARTESIAN, RADIANS, {2, 3}},
      {"#r1.5i-2", COMPLEX, NUMBER, RADIANS, {1.5, -2}},
      {"1i\xAF" "2e\xAF" "1", COMPLEX, CARTESIAN, 0, {1, -0.2}},
      {"1inan", COMPLEX, CARTESIAN, 0, {1, nan}},
      {"Infi2", COMPLEX, CARTESIAN, 0, {inf, 2}},
      {"1iinf", COMPLEX, CARTESIAN, 0, {1, inf}},
      {"1j2", QUATERNION, CARTESIAN, 0, {1, 0, 2, 0}},
      {"1i2k4", QUATERNION, CARTESIAN, 0, {1, 2, 0, 4}},
      {"#1i2j3k4", QUATERNION, NUMBER, 0, {1, 2, 3, 4}},
      {"1o8", OCTONION, CARTESIAN, 0, {1, 0, 0, 0, 0, 0, 0, 8}},
      {"1i2j3k4l5m6n7o8", OCTONION, CARTESIAN, 0, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"#r1m-6", OCTONION, NUMBER, RADIANS, {1, 0, 0, 0, 0, -6, 0, 0}},
  };
  for (const Number& n : cases) {
    ASSERT_EQ(sentence(std::string(n.text) + " ."), 2) << n.text;
    expectnumber(code[0], n);
  }
}

TEST_F(Translate, PolarFormsAreStoredAsCartesianComponents) {
  // A polar row gives the modulus and angles that the text stands for; p to v name angles 1 to 7.
  // With a leading d the text's angles are degrees, so d2p90 is given as {2, PI / 2}; without a
  // prefix they are taken as radians and no attribute is set. An r in front is the radians mark,
  // whereas the r in 1r2 is the third angle.
  struct Polar {
    const char* text;
    int32_t kind;
    uint16_t attributes;
    double given[8];  // modulus and angles in radians
  } cases[] = {
      {"2p0", COMPLEX, 0, {2, 0}},
      {"d2p90", COMPLEX, DEGREES, {2, PI / 2}},
      {"d1p2", COMPLEX, DEGREES, {1, 2 / 180.0 * PI}},
      {"r1p2", COMPLEX, RADIANS, {1, 2}},
      {"dr1p180", COMPLEX, DEGREES | RADIANS, {1, PI}},
      {"r1p2q3r4", QUATERNION, RADIANS, {1, 2, 3, 4}},
      {"3q0.5", QUATERNION, 0, {3, 0, 0.5, 0}},
      {"1r2", QUATERNION, 0, {1, 0, 0, 2}},
      {"1p0s1", OCTONION, 0, {1, 0, 0, 0, 1, 0, 0, 0}},
      {"d2p1q2r3s4t5u6v7", OCTONION, DEGREES,
       {2, PI / 180, 2 * PI / 180, 3 * PI / 180, 4 * PI / 180, 5 * PI / 180, 6 * PI / 180,
        7 * PI / 180}},
  };
  for (const Polar& c : cases) {
    Number n{c.text, c.kind, POLAR, c.attributes, {}};
    // Copies the given values first; the conversion for the row's kind then replaces them with
    // Cartesian components. The expected values therefore come from the same conversion functions
    // that math_test.cpp checks on their own.
    std::memcpy(n.value, c.given, sizeof n.value);
    if (c.kind == COMPLEX) cartesiancomplex(n.value, c.given);
    if (c.kind == QUATERNION) cartesianquat(n.value, c.given);
    if (c.kind == OCTONION) cartesianocto(n.value, c.given);
    ASSERT_EQ(sentence(std::string(c.text) + " ."), 2) << c.text;
    expectnumber(code[0], n);
  }
  // Checked without the conversion functions: modulus 2 at 90 degrees lies on the imaginary axis,
  // so the components are about 0 and 2.
  sentence("d2p90.");
  EXPECT_NEAR(element().complex[0], 0, 1e-15);
  EXPECT_DOUBLE_EQ(element().complex[1], 2);
}

TEST_F(Translate, NumbersNeedNoDelimiter) {
  // "1k2j3": the quaternion 1k2 and then other tokens.
  sentence("1k2j3.");
  Number q{"1k2", QUATERNION, CARTESIAN, 0, {1, 0, 0, 2}};
  expectnumber(code[0], q);
  // "5." is the integer 5 and the end of the sentence.
  ASSERT_EQ(sentence("5."), 2);
  EXPECT_EQ(element().kind, INTEGER);
  // "3 -5" is two integers.
  ASSERT_EQ(sentence("3 -5."), 3);
  // A minus sign directly before a digit belongs to the literal, so no operator point appears
  // between the two numbers.
  EXPECT_EQ(code[1].data_pointer[0].integer, -5);
  ASSERT_EQ(sentence("1 2.5 3i4 0#1."), 5);
  EXPECT_EQ(code[1].data_pointer[0].kind, REAL);
  EXPECT_EQ(code[2].data_pointer[0].kind, COMPLEX);
  EXPECT_EQ(code[3].data_pointer[0].form, BINARY);
}

TEST_F(Translate, BinaryNumbers) {
  // Up to eight digits give a character and nine give an integer, counting leading zeros:
  // 0#000000001 is the integer 1, while 0#|1 is the character with code 1.
  const Number cases[] = {
      {"0#1000001", ASCII, BINARY, 0, {'A'}},
      {"0#|1", ASCII, BINARY, 0, {1}},
      {"0#111111111", INTEGER, BINARY, 0, {511}},
      {"0#000000001", INTEGER, BINARY, 0, {1}},
      {"0#11111111", ASCII, BINARY, 0, {255}},
  };
  for (const Number& n : cases) {
    ASSERT_EQ(sentence(std::string(n.text) + " ."), 2) << n.text;
    expectnumber(code[0], n);
  }
}

TEST_F(Translate, TooLongBinaryNumbersKeepTheirFirstDigits) {
  // The two leading zeros are not counted towards the limit of 64 digits. The 64 ones that are
  // kept fill every bit, which as a signed integer is -1.
  std::string digits = "0#00" + std::string(64, '1') + "0";  // 65 significant digits
  ASSERT_EQ(sentence(digits + " ."), 2);
  EXPECT_NE(err.find("809 - the binary number is too long"), std::string::npos);
  EXPECT_EQ(element().kind, INTEGER);
  EXPECT_EQ(element().integer, -1);  // the first 64 digits, all ones
  ASSERT_EQ(sentence("0#" + std::string(64, '1') + " ."), 2);
  // Exactly 64 digits are accepted. The message of the translation before is gone, so err holds
  // what the latest one wrote.
  EXPECT_EQ(err, "");

  // Backquotes enclose a binary number inside a string, and the string of one character is a
  // scalar, so element() reads it. After the leading zero nine digits remain, one more than a
  // character holds.
  ASSERT_EQ(sentence("'`0#0110000011`'."), 2);
  EXPECT_NE(err.find("810 - the binary number representing a character"), std::string::npos);
  EXPECT_EQ(element().ascii, 0xC1);  // 11000001 of 110000011
  EXPECT_EQ(element().form, BINARY);
}

TEST_F(Translate, Strings) {
  ASSERT_EQ(sentence("'abc'."), 2);
  point& s = code[0];
  EXPECT_EQ(s.rank, 1);
  EXPECT_EQ(s.flags, ISVECTOR | HASASCII);
  EXPECT_EQ(s.shape_pointer[0].integer, 3);
  EXPECT_EQ(s.depth, 1);
  // first and last are the indices of the end elements, both inclusive, so three elements run from
  // 0 to 2.
  EXPECT_EQ(s.first, 0);
  EXPECT_EQ(s.last, 2);
  ASSERT_EQ(s.elements, 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(s.data_pointer[i].kind, ASCII);
    EXPECT_EQ(s.data_pointer[i].form, CHARACTERS);
    EXPECT_EQ(s.data_pointer[i].ascii, "abc"[i]);
  }

  // For an empty string last is 0, just as for a single element; emptiness shows in ISEMPTY, the
  // element count and the null data pointer.
  ASSERT_EQ(sentence("''."), 2);
  EXPECT_EQ(code[0].rank, 1);
  EXPECT_EQ(code[0].flags, ISVECTOR | HASASCII | ISEMPTY);
  EXPECT_EQ(code[0].shape_pointer[0].integer, 0);
  EXPECT_EQ(code[0].elements, 0u);
  EXPECT_EQ(code[0].last, 0);
  EXPECT_EQ(code[0].data_pointer, nullptr);

  // One character between quotes makes a scalar, not a vector of length one, so it has no shape
  // and its depth is 0.
  ASSERT_EQ(sentence("'a'."), 2);
  EXPECT_EQ(code[0].rank, 0);
  EXPECT_EQ(code[0].flags, ISSCALAR | HASASCII);
  EXPECT_EQ(code[0].shape_pointer, nullptr);
  EXPECT_EQ(code[0].depth, 0);
  EXPECT_EQ(code[0].last, 0);
  EXPECT_EQ(element().ascii, 'a');
}

TEST_F(Translate, StringCharacters) {
  // A doubled quote stands for one quote, and `0#1000010` for the character 66, 'B', which keeps
  // the BINARY form. Line feeds, full stops and a lone backquote are ordinary characters inside a
  // string. The 0 in forms is that of a plain character.
  struct Case {
    const char* text;
    std::string characters;
    std::vector<uint16_t> forms;
  } cases[] = {
      {"'it''s'", "it's", {0, 0, 0, 0}},
      {"'a`0#1000010`c'", "aBc", {0, BINARY, 0}},
      {"'a\nb.\r`\xE9'", "a\nb.\r`\xE9", {0, 0, 0, 0, 0, 0, 0}},
      {"'''x'''", "'x'", {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(sentence(std::string(c.text) + "."), 2);
    // Guards the loop, which indexes the data by the expected length.
    ASSERT_EQ(code[0].elements, c.characters.size());
    for (size_t i = 0; i < c.characters.size(); ++i) {
      // Where char is signed, \xE9 would widen to -23 rather than 233, so it is made unsigned
      // before the comparison.
      EXPECT_EQ(code[0].data_pointer[i].ascii, static_cast<unsigned char>(c.characters[i])) << i;
      EXPECT_EQ(code[0].data_pointer[i].form, c.forms[i]) << i;
    }
  }
}

TEST_F(Translate, DoubleQuotesInAStringAreEchoedAndDropped) {
  ASSERT_EQ(sentence("'a\"b'."), 2);
  EXPECT_EQ(out, "\"");
  ASSERT_EQ(code[0].elements, 2u);
  EXPECT_EQ(code[0].data_pointer[1].ascii, 'b');
}

TEST_F(Translate, TextIsTranslatedSentenceBySentence) {
  std::string source = "2 3. 4 5 6.";
  char* rest = text(source);
  ASSERT_EQ(written, 3);
  EXPECT_EQ(element(0).integer, 2);
  EXPECT_EQ(code[1].data_pointer[0].integer, 3);
  EXPECT_EQ(rest, source.data() + 4);  // at the blank looked at after ".": it was given back
  release();
  // Goes on from where the first call left rest and moves it along; the count of 4 is three
  // numbers and the closing point.
  written = fill(code.data(), context, nullptr, nullptr, &rest, 0);
  ASSERT_EQ(written, 4);
  EXPECT_EQ(element(0).integer, 4);
  EXPECT_EQ(rest, source.data() + source.size());  // at the NUL, which is not read past
}

TEST_F(Translate, SentenceEndTakesOneLineFeedWithIt) {
  std::string source = "1.\n\n2END\n3";
  char* rest = text(source);
  EXPECT_EQ(written, 2);
  EXPECT_EQ(*rest, '\n');  // the second line feed was only looked at
  // END closes a sentence as a full stop does and also takes one line feed with it.
  std::string second = "2END\n3";
  rest = text(second);
  EXPECT_EQ(written, 2);
  EXPECT_EQ(*rest, '3');
}

TEST_F(Translate, TheEndOfTheInputEndsTheProcess) {
  std::string empty;
  char* rest = text(empty);
  ASSERT_EQ(written, 2);
  EXPECT_TRUE(isoperator(0, op::ENDPROCESS));
  EXPECT_STREQ(code[0].name, "");
  EXPECT_EQ(code[1].flags, 0u);
  EXPECT_EQ(rest, empty.data());

  // Inside a string the string ends with the input.
  ASSERT_EQ(sentence("1 'ab"), 4);
  EXPECT_EQ(code[0].data_pointer[0].integer, 1);
  EXPECT_EQ(code[1].flags, ISVECTOR | HASASCII);
  EXPECT_EQ(code[1].elements, 2u);
  EXPECT_TRUE(isoperator(2, op::ENDPROCESS));
  EXPECT_EQ(pelmar_op, 0);
}

TEST_F(Translate, ModesDecideWhatALineFeedDoes) {
  // In mode 0 a line feed only separates, giving three numbers and the closing point. In mode 1 it
  // ends the sentence after the 2.
  EXPECT_EQ(sentence("1 2\n3.", 0), 4);
  EXPECT_EQ(sentence("1 2\n3.", 1), 3);
  EXPECT_EQ(sentence("1 2.\n3.", 1), 3);

  uint8_t saved = interp.stepping;
  // In mode 2 the line feed depends on interp.stepping. Both settings give a count of 3, so the
  // ENDPROCESS at index 1 is what tells them apart: with stepping 0 that place holds the number 2.
  interp.stepping = 0;
  EXPECT_EQ(sentence("1\n2.", 2), 3);
  interp.stepping = 1;
  ASSERT_EQ(sentence("1\n2.", 2), 3);
  EXPECT_TRUE(isoperator(1, op::ENDPROCESS));
  EXPECT_STREQ(code[1].name, "\n");
  EXPECT_EQ(code[2].flags, 0u);
  interp.stepping = saved;
}

TEST_F(Translate, StreamsEndAtANulByte) {
  char input[] = "1 2\0 3.";
  // Subtracting 1 drops the terminating NUL of the array but keeps the one inside the text, which
  // is the byte under test.
  FILE* in = fmemopen(input, sizeof input - 1, "r");
  ASSERT_NE(in, nullptr);
  written = fill(code.data(), context, nullptr, in, nullptr, 0);
  std::fclose(in);
  ASSERT_EQ(written, 4);
  EXPECT_EQ(code[1].data_pointer[0].integer, 2);
  EXPECT_TRUE(isoperator(2, op::ENDPROCESS));
}

TEST_F(Translate, StreamsGoOnWhereTheLastSentenceEnded) {
  char input[] = "1 2.\n3 4 5.";
  FILE* in = fmemopen(input, sizeof input - 1, "r");
  ASSERT_NE(in, nullptr);
  // fill() reads from either a stream or a text pointer; the argument for the other is null.
  written = fill(code.data(), context, nullptr, in, nullptr, 0);
  EXPECT_EQ(written, 3);
  release();
  written = fill(code.data(), context, nullptr, in, nullptr, 0);
  std::fclose(in);
  ASSERT_EQ(written, 4);
  EXPECT_EQ(element(0).integer, 3);
}

// What the scanner looked at beyond a sentence's end, or beyond a closing ")" or quote in
// search of a shape list, is the next reader's: a row per text, the mode, the values the first
// sentence writes and the byte a plain read of the stream finds next.
TEST_F(Translate, NothingLookedAtBeyondASentenceIsLost) {
  // written counts the closing point too, so 2 stands for a single constant.
  struct Row {
    const char* input;
    int32_t mode;
    int64_t written;
    int next;
  };
  const Row rows[] = {
      {"1.@x", 0, 2, '@'},        // "." looks for a line feed
      {"1.(2 3)", 0, 2, '('},
      {"(1 2)\nX", 1, 2, 'X'},   // an INPUT line: its line feed ends the constant and the sentence
      {"'ab'\nC", 1, 2, 'C'},
      {"(1 2)\n\n\nC", 2, 3, '\n'},  // at the Inspect prompt: the next empty line is a line
      {"(1 2)\n[2]X", 0, 4, EOF},  // elsewhere a shape list follows across line feeds, to the end
  };
  uint8_t saved = interp.stepping;
  // Needed by the row in mode 2, where line feeds matter only while stepping is set.
  interp.stepping = 1;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.input);
    // fmemopen takes a pointer to writable memory, so the row's constant is copied. The size
    // leaves out the terminating NUL, and the stream ends with EOF right after the last byte.
    std::string bytes = r.input;
    FILE* in = fmemopen(bytes.data(), bytes.size(), "r");
    ASSERT_NE(in, nullptr);
    written = fill(code.data(), context, nullptr, in, nullptr, r.mode);
    EXPECT_EQ(written, r.written);
    EXPECT_EQ(std::fgetc(in), r.next);
    std::fclose(in);
    release();
  }
  interp.stepping = saved;
  std::string source = "1.(2 3) 4.";
  char* rest = text(source);
  EXPECT_EQ(written, 2);
  EXPECT_EQ(rest, source.data() + 2);  // the text is wound back to the "("
}

TEST_F(Translate, ACallPointReplacesAWordWithAUserMeaning) {
  // Enters ENDPROCESS in the symbol table as a user's word, so that oper() finds a meaning that
  // takes the place of the primitive.
  char* name = stringdup("ENDPROCESS");
  hashtab(table, name);
  ::release(name);
  std::vector<point> area(2);
  // pctop marks the second of two points, leaving room for the one that oper() writes before it
  // moves pc on.
  pctop = area.data() + 1;
  point* pc = area.data();
  // The result is 0 when a call point was written and 1 when the primitive was.
  EXPECT_EQ(oper(pc, context, "ENDPROCESS", op::ENDPROCESS), 0);
  EXPECT_EQ(pc, area.data() + 1);
  point& call = area[0];
  EXPECT_EQ(call.rank, VARIABLE);
  EXPECT_EQ(call.flags, ISVARIABLE | ISOPERATOR);
  EXPECT_STREQ(call.name, "ENDPROCESS");
  EXPECT_EQ(call.opcode, 1);
  EXPECT_EQ(call.scope, namescope::SGIG);
  // The length of the name: ENDPROCESS has 10 letters.
  EXPECT_EQ(call.elements, 10u);
  EXPECT_EQ(call.context, context);
  EXPECT_EQ(call.body, checkhash(table, "ENDPROCESS")->meaning);
  // The point's value is dropped before the same place is written again below.
  dropvalue(&call);

  // "::" forces the primitive once; so does the end of the input.
  pelmar_op = 1;
  pc = area.data();
  EXPECT_EQ(oper(pc, context, "ENDPROCESS", op::ENDPROCESS), 1);
  EXPECT_EQ(pelmar_op, 0);
  dropvalue(&area[0]);
  // The user's word is still in the table here, yet the end of the input gives the primitive.
  ASSERT_EQ(sentence(""), 2);
  EXPECT_TRUE(isoperator(0, op::ENDPROCESS));
}

TEST_F(Translate, ACodeAreaHoldsAtMost1024Points) {
  std::string full;
  for (int i = 0; i < 1024; ++i) full += "1 ";
  // The limit leaves out the closing point, hence 1025 points written for 1024 numbers.
  ASSERT_EQ(sentence(full + "."), 1025);
  EXPECT_EQ(code[1024].flags, 0u);

  EXPECT_EQ(sentence(full + "2 ."), 0);
  EXPECT_NE(err.find("807 - programme storage full."),
            std::string::npos);
  EXPECT_EQ(code[0].flags, 0u);  // no programme is left, and nothing of it holds storage

  // The string would be point 1025 and brings storage of its own, so this refusal happens with an
  // allocated value in hand.
  EXPECT_EQ(sentence(full + "'abc' 3."), 0);
  // At the end of the input the ENDPROCESS point needs room as well.
  EXPECT_EQ(sentence(full), 0);
  // The next translation starts afresh.
  EXPECT_EQ(sentence("7."), 2);
}

}  // namespace
