// The printer of values and code in both forms, and the support routines.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "core/instructions.h"
#include "core/exception.h"
#include "machine/machine.h"
#include "core/printer.h"
#include "core/debugprint.h"
#include "core/timing.h"
#include "structure_values.h"
#include "values.h"

namespace {

using namespace testvalues;

// ---- Elements ----

// ---- Values ----

point enclosure(point item) {
  // The item passes into the new scalar: its cell goes into the one element, so the caller must
  // not release it separately, and discard on the result frees it too.
  point p{};
  p.flags = ISSCALAR | ISONEELEMENT | STRUCTURED | ISSTRUCTURE;
  p.elements = 1;
  // The depth is one more than the item's: a plain vector of depth 1, such as integers({1, 2, 3}),
  // gives an enclosure of depth 2.
  p.depth = static_cast<int16_t>(depthof(item) + 1);
  p.data_pointer = newdata(1);
  p.data_pointer[0] = sub(item);
  return p;
}

// An empty vector has one extent of 0, a shape block of its own and no data block. Cases change
// its depth or flags afterwards to pick the literal expected in source form: as it stands it
// prints #NIL, with depth 1 it prints (), and with HASASCII it prints ''.
point emptyvector() {
  point p{};
  int64_t zero = 0;
  p.rank = 1;
  p.flags = ISVECTOR | ISEMPTY;
  p.shape_pointer = newshape(&zero, 1);
  return p;
}

// Releases a test value with what its elements hold that the reference walk leaves alone: the
// names of named array elements, and the box or octonion block of a scalar's element.
void discard(point& p) {
  // A point with a negative rank, or one without a data block such as an empty value, skips the
  // walk and goes straight to dropvalue.
  if (p.rank >= 0 && p.data_pointer) {
    for (uint32_t i = 0; i < p.elements; ++i) {
      dataelement& e = p.data_pointer[i];
      if (p.rank > 0 && (e.attributes & NAMED)) {
        release(e.name);
        // Clearing the bit along with the release keeps the element from claiming a name it no
        // longer holds when dropvalue reaches the block below.
        e.attributes &= ~NAMED;
      }
      // Only a scalar's box is opened here, since dropvalue sees to the subarrays of arrays. The
      // inner value is discarded before its box is released, because the box holds the cell that
      // leads to the inner blocks.
      if (p.rank == 0 && e.kind == SUBARRAY && e.subarray) {
        discard(*e.subarray);
        release(e.subarray);
      }
      if (p.rank == 0 && e.kind == OCTONION) release(e.octonion);
    }
  }
  // This comes last: the loop above reads the elements, and dropvalue may free the block they lie
  // in.
  dropvalue(&p);
}

// ---- Instructions ----

point localpoint(int32_t rank, int64_t index) {
  point p{};
  p.rank = rank;
  // Both kinds of local point carry ISLOCAL; the rank decides whether the point stands for the
  // variable's value or for its address.
  p.flags = (rank == LOCALVARIABLE ? ISVARIABLE : ISADDRESS) | ISLOCAL;
  p.elements = 1;
  p.data_pointer = newdata(1);
  // The index counts from 0 while the printed form counts from 1: index 0 is written &1, and index
  // 2 as an address is written @&3.
  p.data_pointer[0] = integer(index);
  return p;
}

// The point under a condition, true when `yes` is YES.
point conditioned(point p, uint32_t yes) {
  // The argument is ORed in as it stands, so it must be YES or 0. CONDITIONAL alone means the
  // other branch: the point then prints IF_NO instead of IF_YES.
  p.flags |= CONDITIONAL | yes;
  return p;
}

// A function value whose body holds the given points, its header copy first and END last.
point function(int16_t arguments, uint16_t locals, std::vector<point> code, uint32_t extra = 0,
               const char* name = nullptr) {
  point f{};
  f.rank = FUNCTION;
  f.flags = ISFUNCTION | extra;
  f.arguments = arguments;
  // The count takes in the header copy but not the closing cell, so a body of one ADD has 2
  // elements in a block of 3 cells.
  f.elements = static_cast<uint32_t>(code.size() + 1);
  if (name) f.name = stringdup(name);
  f.body = newblockof<point>(code.size() + 2);
  // The header is copied only after the fields above are set, so it carries the rank, flags,
  // argument count and element count of the function itself.
  f.body[0] = f;
  // The number of locals is put in the header copy alone; f.locals stays 0. The expected texts
  // VARS 1 DYADIC and "locals 1" therefore depend on the printer reading this cell.
  f.body[0].locals = locals;
  // The copy gives up the name and the body pointer, so the name has one holder, the outer point,
  // and the body does not refer to itself.
  f.body[0].name = nullptr;
  f.body[0].body = nullptr;
  // The points are copied cell by cell, one place up to leave the header at index 0. Their blocks
  // now belong to the body, and the caller's vector frees only its own cells.
  for (size_t i = 0; i < code.size(); ++i) f.body[i + 1] = code[i];
  return f;
}

// ---- Output ----

std::string captured(const std::function<void(FILE*)>& write) {
  char* buffer = nullptr;
  size_t size = 0;
  // The stream writes to memory that the C library allocates and enlarges as needed, so the text
  // may be of any length.
  FILE* f = open_memstream(&buffer, &size);
  write(f);
  // The buffer pointer and the size are dependable only after a flush or a close, so the stream is
  // closed before the string is made from them.
  std::fclose(f);
  // The length is given explicitly, so a zero byte in the output would be kept and compared rather
  // than end the string early.
  std::string s(buffer, size);
  std::free(buffer);
  return s;
}

// This is how the tests here print a single value: disass with an empty title, written to memory.
// The point is passed by value, but the copy shares its blocks with the caller's, so a change the
// printer made to an element would be seen there; DemotesOnlyTheText relies on that.
std::string printed(point p, int32_t indent, bool exact) {
  return captured([&](FILE* f) { disass(f, "", p, indent, exact); });
}

// For the routines that take no stream and write to standard output themselves, such as writetime,
// type and at. The flush sends on whatever stdio still buffers while the capture is in force.
std::string printedout(const std::function<void()>& write) {
  testing::internal::CaptureStdout();
  write();
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

// One row of the table. The value is kept as a function that makes it, so its blocks are allocated
// when the test runs and released by that same test, and none are held by the static table.
struct printcase {
  const char* what;
  std::function<point()> make;
  // An indent of 0 prints the value as the outermost one, and 1 prints it as nested: the display
  // form of 1 2 3 gains parentheses at 1, and an empty vector changes from a lone dot to #NIL.
  int32_t indent;
  bool exact;
  std::string expected;
};

// A case as test listings and CTest's names show it: what it shows, not its bytes.
void PrintTo(const printcase& c, std::ostream* out) { *out << c.what; }

// Names for the printer's exact argument. Source form is meant to be read back, so a third is
// written with 17 digits, 0.33333333333333331; display form rounds it to 0.3333333333.
constexpr bool SOURCE = true, DISPLAY = false;

class PrinterCases : public testing::TestWithParam<printcase> {};

// The comparison is an EXPECT, not an ASSERT, so a mismatch still reaches discard and the value is
// released.
TEST_P(PrinterCases, WritesTheExactText) {
  const printcase& c = GetParam();
  point p = c.make();
  EXPECT_EQ(printed(p, c.indent, c.exact), c.expected) << c.what;
  discard(p);
}

// The expected texts are exact to the byte, leading blanks, tabs and line ends included. A row's
// first string also becomes its test name through casename, so two rows must differ in more than
// punctuation or spacing.
const printcase cases[] = {
    // Empty values and values without data.
    // In source form each empty value is the literal that reads back as it.
    {"empty, source top", emptyvector, 0, SOURCE, " #NIL"},
    {"empty of depth 1, source", [] { point p = emptyvector(); p.depth = 1; return p; }, 0,
     SOURCE, " ()"},
    {"empty characters, source", [] { point p = emptyvector(); p.flags |= HASASCII; return p; },
     0, SOURCE, " ''"},
    {"empty matrix, source",
     [] {
       point p = emptyvector();
       // The one-extent shape block that emptyvector made is released first; overwriting the
       // pointer without this would lose the block.
       release(p.shape_pointer);
       int64_t extents[] = {0, 3};
       p.rank = 2;
       p.shape_pointer = newshape(extents, 2);
       return p;
     },
     0, SOURCE, " () [ 0 3 ]"},
    {"empty values nested, source",
     [] {
       point chars = emptyvector();
       chars.flags |= HASASCII;
       // An empty vector that prints as #NIL on its own is written () as an element, and the one
       // flagged as characters is written ''.
       return array({integer(1), sub(emptyvector()), sub(chars)});
     },
     0, SOURCE, " ( 1 () '' )"},
    {"empty, display top", emptyvector, 0, DISPLAY, ".\n"},
    {"empty, nested display", emptyvector, 1, DISPLAY, "   #NIL\n"},
    {"no data, inline", [] { point p = integers({1}); release(p.data_pointer); return p; }, 0,
     SOURCE, " #NIL"},
    {"no data, listing", [] { point p = integers({1}); release(p.data_pointer); return p; }, 0,
     DISPLAY, " ."},

    // Numbers, rows and the shape tail.
    {"vector, source", [] { return integers({1, 2, 3}); }, 0, SOURCE, " ( 1 2 3 )"},
    {"vector, display", [] { return integers({1, 2, 3}); }, 0, DISPLAY, " 1 2 3"},
    {"vector, display nested", [] { return integers({1, 2, 3}); }, 1, DISPLAY, " ( 1 2 3 )"},
    {"matrix, source", [] { return integers({1, 2, 3, 4, 5, 6}, {2, 3}); }, 0, SOURCE,
     " ( 1 2 3 4 5 6 ) [ 2 3 ]"},
    {"matrix, display", [] { return integers({1, 2, 3, 4, 5, 6}, {2, 3}); }, 0, DISPLAY,
     " 1 2\n 3 4\n 5 6"},
    {"matrix, display nested", [] { return integers({1, 2, 3, 4}, {2, 2}); }, 1, DISPLAY,
     " ( 1 2\n 3 4 ) [ 2 2 ]"},
    {"rank 3, display", [] { return integers({1, 2, 3, 4, 5, 6, 7, 8}, {2, 2, 2}); }, 0, DISPLAY,
     " 1 2\n 3 4\n\n 5 6\n 7 8"},
    {"real, source", [] { return scalar(real(2.5)); }, 0, SOURCE, " 2.5"},
    {"real, display", [] { return scalar(real(2.5)); }, 0, DISPLAY, " 2.5"},
    {"third, source", [] { return scalar(real(1.0 / 3)); }, 0, SOURCE, " 0.33333333333333331"},
    {"third, display", [] { return scalar(real(1.0 / 3)); }, 0, DISPLAY, " 0.3333333333"},
    {"uniform reals keep 3.0", [] { return array({real(3), real(1.5)}); }, 0, DISPLAY, " 3 1.5"},
    {"booleans", [] { return array({integer(1, BOOLEAN), integer(0, BOOLEAN)}); }, 0, SOURCE,
     " ( T F )"},
    {"binary integer, source", [] { return scalar(integer(5, BINARY)); }, 0, SOURCE,
     " 0#0000000000000000000000000000000000000000000000000000000000000101"},
    {"binary integer, display", [] { return scalar(integer(5, BINARY)); }, 0, DISPLAY, " 5"},
    {"unknown kind", [] { point p = array({integer(1), integer(2)}); p.data_pointer[1].kind = 9;
                          return p; }, 0, DISPLAY, " 1 ???"},

    // Characters.
    {"text, source", [] { return text("abc"); }, 0, SOURCE, " 'abc'"},
    {"text, display", [] { return text("abc"); }, 0, DISPLAY, "abc"},
    {"text, display nested", [] { return text("abc"); }, 1, DISPLAY, " abc"},
    // A quoted character reads back as a scalar: a vector of one is a vector constant.
    {"one-character vector, source", [] { return text("a"); }, 0, SOURCE, " ( 'a' )"},
    {"one-character vector, display", [] { return text("a"); }, 0, DISPLAY, "a"},
    {"one-character vector nested, source",
     [] { return array({integer(1), sub(text("\n"))}); }, 0, SOURCE,
     " ( 1 ( '`0#00001010`' ) )"},
    {"one-character vector of a quote, source", [] { return text("'"); }, 0, SOURCE,
     " ( '''' )"},
    {"character scalar, source", [] { return scalar(character('a')); }, 0, SOURCE, " 'a'"},
    {"quote doubled in source", [] { return text("it's"); }, 0, SOURCE, " 'it''s'"},
    {"binary character in text", [] { return array({character('a'), character('A', BINARY)}); },
     0, SOURCE, " 'a`0#01000001`'"},
    {"binary character, display", [] { return array({character('a'), character('A', BINARY)}); },
     0, DISPLAY, "aA"},
    {"mixed characters, display",
     [] { return array({character('a'), integer(1), character('b'), character('c')}); }, 0,
     DISPLAY, " a 1 bc"},
    {"mixed characters, source",
     [] { return array({character('a'), integer(1), character('\''), character('0', BINARY)}); },
     0, SOURCE, " ( 'a' 1 '''' '`0#00110000`' )"},
    {"characters a quote cannot hold, in a mixed vector",
     [] { return array({integer(1), character('\0'), character('\n')}); }, 0, SOURCE,
     " ( 1 '`0#00000000`' '`0#00001010`' )"},
    {"characters a string cannot take raw, source",
     [] {
       // The zero byte, the double quote and the first backquote are each written as a binary
       // group between backquotes, the last of these being 0#01100000 for code 96. The first
       // backquote stands before a 0, where left raw it would look like the start of such a group;
       // the final one has only the closing quote after it and stays raw.
       return array({character('a'), character('\0'), character('"'), character('`'),
                     character('0'), character('`')});
     },
     0, SOURCE, " 'a`0#00000000``0#00100010``0#01100000`0`'"},
    {"vector of depth 0, source", [] { point p = integers({1, 2}); p.depth = 0; return p; }, 0,
     SOURCE, " ( 1 2 )"},

    // Nested values and enclosures.
    {"two strings, source", [] { return array({sub(text("ab")), sub(text("cd"))}); }, 0, SOURCE,
     " ( 'ab' 'cd' )"},
    {"two strings, display", [] { return array({sub(text("ab")), sub(text("cd"))}); }, 0,
     DISPLAY, " 'ab' 'cd'"},
    {"string then character, display", [] { return array({sub(text("ab")), character('c')}); },
     0, DISPLAY, " 'ab'c"},
    {"nested numbers, source", [] { return array({sub(integers({1, 2})), integer(3)}); }, 0,
     SOURCE, " ( ( 1 2 ) 3 )"},
    {"nested numbers, display", [] { return array({sub(integers({1, 2})), integer(3)}); }, 0,
     DISPLAY, "  ( 1 2 )  3"},
    {"named subarray", [] { return array({named(sub(integers({1})), "THING"), integer(3)}); }, 0,
     SOURCE, " ( THING 3 )"},
    {"enclosure, display", [] { return enclosure(integers({1, 2, 3})); }, 0, DISPLAY,
     " `(  1 2 3  )`"},
    // In source form the enclosed value's elements stand in the backquoted constant itself.
    {"enclosure, source", [] { return enclosure(integers({1, 2, 3})); }, 0, SOURCE,
     " `( 1 2 3 )`"},
    {"enclosed matrix keeps its shape", [] { return enclosure(integers({1, 2, 3, 4}, {2, 2})); },
     0, SOURCE, " `( 1 2 3 4 ) [2 2]"},
    {"enclosed text", [] { return enclosure(text("ab")); }, 0, DISPLAY, " `( 'ab' )`"},

    // Named, hidden and conditional values.
    {"named scalar", [] { return scalar(named(real(3.14), "PI")); }, 0, SOURCE, " PI"},
    {"named scalar keeps its condition",
     [] { return scalar(named(real(3.14), "PI"), CONDITIONAL | YES); }, 0, SOURCE, " PI IF_YES"},
    {"hidden scalar",
     [] { dataelement e = integer(4); e.attributes = HIDDEN; return scalar(e); }, 0, SOURCE, ""},
    {"conditional yes", [] { return array({integer(1), integer(2)}, {}, CONDITIONAL | YES); }, 0,
     SOURCE, " ( 1 2 ) IF_YES"},
    {"conditional no", [] { return scalar(integer(5), CONDITIONAL); }, 0, SOURCE, " 5 IF_NO"},
    {"no tail in listing", [] { return scalar(integer(5), CONDITIONAL); }, 0, DISPLAY, " 5"},

    // Hypercomplex values.
    {"complex 3, display", [] { return scalar(complexnumber(3, 0, NUMBER)); }, 0, DISPLAY, " 3"},
    {"complex 3, source", [] { return scalar(complexnumber(3, 0, NUMBER)); }, 0, SOURCE, " #3"},
    {"complex 1i2", [] { return scalar(complexnumber(1, 2)); }, 0, DISPLAY, " 1i2"},
    {"complex radians mark", [] { return scalar(complexnumber(1, 2, NUMBER, RADIANS)); }, 0, SOURCE,
     " #r1i2"},
    {"polar in degrees", [] { return scalar(complexnumber(0, 2, POLAR, DEGREES)); }, 0, DISPLAY,
     " d2p90"},
    {"polar in radians", [] { return scalar(complexnumber(0, 2, POLAR, RADIANS)); }, 0, DISPLAY,
     " r2p1.570796327"},
    {"polar without angle", [] { return scalar(complexnumber(3, 0, POLAR, DEGREES)); }, 0, DISPLAY,
     " 3"},
    {"polar 0x48 is cartesian", [] { return scalar(complexnumber(0, 2, POLAR | NUMBER)); }, 0, DISPLAY,
     " 0i2"},
    {"polar quaternion", [] { return scalar(quaternion(0, 0, 3, 0, POLAR, DEGREES)); }, 0, DISPLAY,
     " d3p0q90"},
    {"quaternion 1i2", [] { return scalar(quaternion(1, 2, 0, 0)); }, 0, DISPLAY, " 1i2"},
    {"quaternion kept", [] { return scalar(quaternion(1, 0, 5, -5)); }, 0, DISPLAY, " 1i0j5k-5"},
    {"octonion, source",
     [] { return scalar(octonion({1, 0, 0, 0, 0, 0, 0, 2}, NUMBER)); }, 0, SOURCE,
     " #1i0j0k0l0m0n0o2"},
    {"octonion alone", [] { return scalar(octonion({7})); }, 0, DISPLAY, " 7"},
    {"named complex", [] { return array({named(complexnumber(1, 1), "Z"), integer(1)}); }, 0, SOURCE,
     " ( Z 1 )"},

    // Instruction points.
    {"local variable", [] { return localpoint(LOCALVARIABLE, 0); }, 0, SOURCE, " &1"},
    {"local variable, listing", [] { return localpoint(LOCALVARIABLE, 0); }, 0, DISPLAY,
     " . STACK VARIABLE:\t&1"},
    {"local address", [] { return localpoint(LOCALADDRESS, 2); }, 0, SOURCE, " @&3"},
    {"local address, listing", [] { return localpoint(LOCALADDRESS, 2); }, 0, DISPLAY,
     " . STACK ADDRESS:\t&3"},
    {"global address", [] { return namepoint(ADDRESS, namescope::SGIG, "x", ISADDRESS | ISOPERATOR); },
     0, SOURCE, " @x"},
    {"global address, listing",
     [] { return namepoint(ADDRESS, namescope::SGIG, "x", ISADDRESS | ISOPERATOR); }, 0, DISPLAY,
     " . GLOBAL ADDRESS:\tx"},
    {"address found later, listing", [] { return namepoint(ADDRESS, namescope::SGIG, "x", ISADDRESS); },
     0, DISPLAY, " . ADDRESS:\tx"},
    {"SAIG address", [] { return namepoint(ADDRESS, namescope::SAIG, "y", ISADDRESS); }, 0, SOURCE,
     " @_y"},
    {"SAIG address, listing", [] { return namepoint(ADDRESS, namescope::SAIG, "y", ISADDRESS); }, 0,
     DISPLAY, " . SAIG ADDRESS:\t_y"},
    {"global variable", [] { return namepoint(VARIABLE, namescope::SGIG, "a", ISVARIABLE | ISOPERATOR); },
     1, SOURCE, "\n   a"},
    {"local variable name", [] { return namepoint(VARIABLE, namescope::SLIL, "z", ISVARIABLE); }, 1,
     SOURCE, "\n    .z"},
    {"local variable name, listing", [] { return namepoint(VARIABLE, namescope::SLIL, "z", ISVARIABLE); },
     0, DISPLAY, " . LOCAL VARIABLE:\t .z"},
    {"SAIL variable, listing", [] { return namepoint(VARIABLE, namescope::SAIL, "w", ISVARIABLE); }, 0,
     DISPLAY, " . SAIL VARIABLE:\t $w"},
    {"name with a blank is quoted",
     [] { return namepoint(VARIABLE, namescope::SGIG, "a b", ISVARIABLE | ISOPERATOR); }, 0, SOURCE,
     "\n\x02" "a b\x03"},
    {"name with a blank, display inline",
     [] { return namepoint(VARIABLE, namescope::SGIG, "a b", ISVARIABLE | ISOPERATOR); }, 1, DISPLAY,
     "\n   a b"},
    {"prefixed name is quoted with its mark",
     [] { return namepoint(VARIABLE, namescope::SAIL, "1x", ISVARIABLE); }, 0, SOURCE,
     "\n \x02$1x\x03"},
    {"address with a prefix byte is quoted with the prefixes off",
     [] { return namepoint(ADDRESS, namescope::SGIG, "_x", ISADDRESS | ISOPERATOR); }, 0, SOURCE,
     " @\x02\x02_x\x03"},
    {"address of a name beginning with a non-letter after the prefix byte",
     [] { return namepoint(ADDRESS, namescope::SGIG, ".1", ISADDRESS | ISOPERATOR); }, 0, SOURCE,
     " @\x02.1\x03"},
    {"label", [] { return namepoint(LABEL, 0, "%l", ISADDRESS); }, 0, SOURCE, "\n @%l"},
    // A function body's conditioned name points keep their condition inline, as a constant does.
    {"conditioned local", [] { return conditioned(localpoint(LOCALVARIABLE, 0), YES); }, 1,
     SOURCE, " &1 IF_YES"},
    {"conditioned local address", [] { return conditioned(localpoint(LOCALADDRESS, 1), 0); }, 1,
     SOURCE, " @&2 IF_NO"},
    {"conditioned address",
     [] { return conditioned(namepoint(ADDRESS, namescope::SGIG, "x", ISADDRESS), YES); }, 1, SOURCE,
     " @x IF_YES"},
    {"conditioned variable",
     [] { return conditioned(namepoint(VARIABLE, namescope::SAIL, "w", ISVARIABLE), 0); }, 1, SOURCE,
     "\n    $w IF_NO"},
    {"conditioned label", [] { return conditioned(namepoint(LABEL, 0, "%l", ISADDRESS), YES); }, 1,
     SOURCE, "\n    @%l IF_YES"},
    {"conditioned address, listing",
     [] { return conditioned(namepoint(ADDRESS, namescope::SGIG, "x", ISADDRESS), YES); }, 0, DISPLAY,
     " . ADDRESS:\tx"},
    {"label, listing", [] { return namepoint(LABEL, 0, "%l", ISADDRESS); }, 0, DISPLAY,
     " . LABEL:\t\t%l"},
    {"unused", [] { point p{}; p.rank = UNUSED; p.flags = ISVARIABLE; return p; }, 0, SOURCE,
     " . Unused name!\n"},
    {"invalid", [] { point p{}; p.rank = INVALID; p.flags = ISVARIABLE; return p; }, 0, DISPLAY,
     " . Unused symbol!\n"},

    // Operator points.
    {"operator", [] { return operatorpoint(op::ADD); }, 0, SOURCE, " ADD"},
    {"operator, listing", [] { return operatorpoint(op::ADD); }, 0, DISPLAY,
     " . OPERATOR:\t\tADD"},
    {"named operator", [] { return operatorpoint(op::ADD, 0, "plus"); }, 0, SOURCE, " plus"},
    {"reduction", [] { return operatorpoint(op::REDUCE, op::ADD); }, 0, SOURCE, " REDUCE"},
    {"reduction, listing", [] { return operatorpoint(op::REDUCE, op::ADD); }, 0, DISPLAY,
     " . OPERATOR:\t\tADD . OPERATOR:\t\tREDUCE"},
    {"outer product, listing", [] { return operatorpoint(op::OUTERPRODUCT, op::ADD, "o"); }, 0,
     DISPLAY, " . OPERATOR:\t\tADD . OPERATOR:\t\to"},
    {"print, listing", [] { return operatorpoint(op::PRINT); }, 0, DISPLAY,
     " . OPERATOR:\t\tPRINT\n"},
    {"jump", [] { return operatorpoint(op::JUMP); }, 1, SOURCE, " JUMP\n   "},
    {"check, listing", [] { return operatorpoint(op::CHECK); }, 0, DISPLAY,
     " . OPERATOR:\t\tCHECK"},
    {"comment", [] { return operatorpoint(op::NOOP, 216, "why"); }, 0, SOURCE, " \"why\"\n"},
    {"comment, listing", [] { return operatorpoint(op::NOOP, 216, "why"); }, 0, DISPLAY,
     " . COMMENT:\t\twhy"},
    {"label definition", [] { return operatorpoint(op::NOOP, 0, "%l"); }, 0, SOURCE, " %l\n"},
    {"label definition, listing", [] { return operatorpoint(op::NOOP, 0, "%l"); }, 0, DISPLAY,
     " . OPERATOR:\t\t%l"},
    {"nameless noop", [] { return operatorpoint(op::NOOP); }, 0, SOURCE, " NOOP"},
    {"plain IF_YES", [] { return operatorpoint(op::IF_YES, 65531); }, 0, SOURCE, " IF_YES"},
    {"conditioned ADD", [] { return operatorpoint(op::IF_YES, op::ADD); }, 0, SOURCE, " ADD"},
    {"conditioned reduction",
     [] { return operatorpoint(op::IF_NO, op::ADD, nullptr, op::REDUCE); }, 0, SOURCE,
     " REDUCE ADD"},
    {"conditioned by name", [] { return operatorpoint(op::IF_NO, op::ADD, "f"); }, 0, SOURCE,
     " f"},
    {"conditioned reduction, listing",
     [] { return operatorpoint(op::IF_NO, op::ADD, nullptr, op::REDUCE); }, 0, DISPLAY,
     " . OPERATOR:\t\tREDUCE ADD . OPERATOR:\t\tIF_NO"},

    // Function headers and bodies.
    {"dyadic function",
     [] { return function(2, 1, {localpoint(LOCALVARIABLE, 0), operatorpoint(op::ADD)}); }, 0,
     DISPLAY, "\n VARS 1 DYADIC\n    &1 ADD\n"},
    {"verb",
     [] { return function(1, 0, {operatorpoint(op::NEGATIVE)}, ISOPERATOR); }, 1, SOURCE,
     "\n    MONADIC\n       NEGATIVE OPERATOR\n   "},
    {"whole-stack function", [] { return function(-1, 0, {integers({1, 2})}, 0, "f"); }, 0,
     SOURCE, "\n f\n    ( 1 2 )\n"},
    {"nameless whole-stack function", [] { return function(-1, 0, {}); }, 0, SOURCE, "\n :\n   \n"},
    {"many arguments", [] { return function(5, 0, {}); }, 0, SOURCE, "\n ARGS 5\n   \n"},
};

// Each case is named by what it shows, its spaces and punctuation made underscores, so that a
// name stays the same from build to build and `ctest -R` picks one: Printer/PrinterCases.
// WritesTheExactText/matrix_display_nested.
std::string casename(const testing::TestParamInfo<printcase>& info) {
  // Builds the name from the row's first string: "vector, display nested" becomes
  // vector_display_nested. Gtest requires these names to be unique within the suite and made of
  // letters, digits and underscores.
  std::string name;
  for (const char* c = info.param.what; *c; ++c) {
    // The cast is needed because isalnum is undefined for negative values, which a plain char
    // above 127 may have.
    bool plain = std::isalnum(static_cast<unsigned char>(*c));
    // A run of other characters gives a single underscore, so the comma and blank of "vector,
    // source" yield one, and such characters at the very start give none.
    if (plain) name += *c;
    else if (!name.empty() && name.back() != '_') name += '_';
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  return name;
}

// Each row becomes a test of its own, so one wrong text fails by name and the remaining rows still
// run.
INSTANTIATE_TEST_SUITE_P(Printer, PrinterCases, testing::ValuesIn(cases), casename);

// ---- Demotion ----

// The printer writes an integral real as an integer, and a complex or quaternion whose last
// parts are 0 as the plainer number (in a real scalar, a quaternion scalar and a mixed or nested
// value, never in a uniform real, complex or quaternion vector), and that is all it does: each
// element stays in its block as it was, whether one holder holds the block or several.
TEST(Printer, DemotesOnlyTheText) {
  // Each row pairs a value with its display text. The edges are minus zero, shown as 0 without its
  // sign, and 1e19, which lies above the largest 64-bit integer, about 9.22e18, and so stays in
  // exponent form.
  struct demotedcase {
    const char* what;
    std::function<point()> make;
    std::string shown;
  };
  // The vector is a temporary bound by the range-for itself, so it lives until the loop ends and
  // the reference c stays valid.
  for (const demotedcase& c : std::vector<demotedcase>{
           {"an integral real scalar", [] { return scalar(real(3)); }, " 3"},
           {"minus zero", [] { return scalar(real(-0.0)); }, " 0"},
           {"an integral real beyond the 64-bit range", [] { return scalar(real(1e19)); },
            " 1e+19"},
           {"a quaternion scalar", [] { return scalar(quaternion(1, 2, 0, 0)); }, " 1i2"},
           {"a quaternion scalar with j and k parts",
            [] { return scalar(quaternion(1, 0, 5, -5)); }, " 1i0j5k-5"},
           {"a mixed vector",
            [] {
              // Element by element, the real 3 is shown as 3, the complex 2.5 with no imaginary
              // part as 2.5, the quaternion 4 0 0 0 as 4, the quaternion 1 1 0 0 as 1i1, and the
              // last two as they are.
              return array({real(3), complexnumber(2.5, 0), quaternion(4, 0, 0, 0),
                            quaternion(1, 1, 0, 0), complexnumber(1, 1), integer(7)});
            },
            " 3 2.5 4 1i1 1i1 7"},
           {"a uniform real vector", [] { return array({real(3), real(1.5)}); }, " 3 1.5"},
           {"a uniform quaternion vector",
            [] { return array({quaternion(1, 2, 0, 0), quaternion(1, 0, 0, 0)}); }, " 1i2 1"},
           {"a uniform complex vector",
            [] { return array({complexnumber(3, 0), complexnumber(1, 2)}); }, " 3 1i2"},
           {"a nested vector",
            [] { return array({integer(1), sub(array({real(2), complexnumber(5, 0)}))}); },
            " 1  ( 2 5 ) "}}) {
    for (bool shared : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (shared ? ", held twice" : ", held once"));
      point held = c.make();
      // Copying the cell adds no holder: both points name the same blocks, and the count rises
      // only when holdvalue is called on the copy.
      point other = held;
      if (shared) holdvalue(&other);  // the block held twice, as by a variable and the stack
      // The description is taken as text before printing, so it cannot change along with the value
      // and can serve as the reference for both checks below.
      std::string before = structuretest::describe(held);
      EXPECT_EQ(printed(held, 0, DISPLAY), c.shown);
      EXPECT_EQ(structuretest::describe(held), before);
      // The source text itself is not compared here; the call is made to check that this form
      // leaves the elements alone too.
      printed(held, 0, SOURCE);
      EXPECT_EQ(structuretest::describe(held), before);
      // The second hold is given up first, so discard works on a block with a single holder, as it
      // does in the unshared round.
      if (shared) dropvalue(&other);
      discard(held);
    }
  }
}

// ---- What reads back ----

// A vector constant holds no instruction cell, so no value holding one below its top level has
// a source form that reads back; the cell on its own has one.
TEST(Printer, ReadsBackOnlyWithoutInstructionCellsBelowTheTop) {
  // Makes a cell with a rank and a flag but no blocks, which is enough for the UNUSED and INVALID
  // ranks.
  auto bare = [](int32_t rank) {
    point p{};
    p.rank = rank;
    p.flags = ISVARIABLE;
    return p;
  };
  // Functions rather than points, because each cell is needed four times and each of the values
  // built from it must own its copy. The last two capture bare by reference, which is sound since
  // it outlives the list.
  const std::vector<std::function<point()>> cells = {
      [] { return localpoint(LOCALVARIABLE, 0); },
      [] { return localpoint(LOCALADDRESS, 1); },
      [] { return namepoint(ADDRESS, namescope::SGIG, "a", ISADDRESS); },
      [] { return operatorpoint(op::ADD); },
      [] { return function(1, 0, {operatorpoint(op::NEGATIVE)}); },
      [] { return namepoint(VARIABLE, namescope::SGIG, "v", ISVARIABLE); },
      [] { return namepoint(LABEL, 0, "%l", ISADDRESS); },
      [&] { return bare(UNUSED); },
      [&] { return bare(INVALID); },
  };
  for (size_t i = 0; i < cells.size(); ++i) {
    point top = cells[i]();
    point inside = array({integer(1), sub(cells[i]())});
    point enclosed = enclosure(cells[i]());
    // Here the cell lies two vectors further in than the outer one's elements. A check that looked
    // only at the direct elements would refuse the case before it but let this one through.
    point twodown = array({integer(1), sub(array({integer(2), sub(array({sub(cells[i]())}))}))});
    // The bare cell must be accepted whatever its rank, UNUSED and INVALID included; the index
    // printed on failure tells which row of cells it was.
    EXPECT_TRUE(readsback(top)) << i;
    EXPECT_FALSE(readsback(inside)) << i;
    EXPECT_FALSE(readsback(enclosed)) << i;
    EXPECT_FALSE(readsback(twodown)) << i;
    for (point* p : {&top, &inside, &enclosed, &twodown}) discard(*p);
  }
  // The counterpart: nesting alone is no obstacle. Numbers, a string two levels down and an empty
  // vector all read back, so the refusals above come from the instruction cells.
  point values = array({integer(1), sub(array({integer(2), sub(text("ab"))})), sub(emptyvector())});
  EXPECT_TRUE(readsback(values));
  discard(values);
}

// ---- dump and dumpstack ----

TEST(Printer, DumpWritesDisplayFormUnderATitle) {
  point v = integers({1, 2, 3, 4}, {2, 2});
  // PrintOut is set beforehand because interp is shared with the other tests and may hold whatever
  // an earlier one left.
  interp.PrintOut = 0;
  // The title is followed directly by the value, whose own leading blank separates them, and no
  // line end is added after the last row.
  EXPECT_EQ(captured([&](FILE* f) { dump(f, "top:", v); }), "top: 1 2\n 3 4");
  EXPECT_EQ(interp.PrintOut, 0);
  discard(v);
}

// The two pointers name the first and the last cell, both included, and the values are written
// from the first upwards. A line with a single dot closes the listing.
TEST(Printer, DumpstackWritesSourceFormOneALine) {
  point stack[3] = {scalar(integer(1)), text("ab"), integers({1, 2, 3, 4}, {2, 2})};
  EXPECT_EQ(captured([&](FILE* f) { dumpstack(f, stack, stack + 2); }),
            " 1\n 'ab'\n ( 1 2 3 4 ) [ 2 2 ]\n.\n");
  // A last cell one below the first is how an empty stack looks, and it gives the closing dot
  // alone.
  EXPECT_EQ(captured([&](FILE* f) { dumpstack(f, stack + 1, stack); }), ".\n");
  for (point& p : stack) discard(p);
}

TEST(Printer, EmptyValueClearsPrintOut) {
  point e = emptyvector();
  // Set to 1 first, so that the 0 found afterwards can only come from printing the empty value.
  // The printed text is of no interest here.
  interp.PrintOut = 1;
  printed(e, 0, SOURCE);
  EXPECT_EQ(interp.PrintOut, 0);
  discard(e);
}

// ---- Support routines ----

TEST(Support, CountedStrings) {
  // An empty string still gets a counted block of its own, not a null pointer, so it has a count
  // of 1 and has to be released like the others.
  char* empty = stringdup("");
  EXPECT_STREQ(empty, "");
  EXPECT_EQ(refr(empty), 1);
  char* ab = stringcat("ab", "");
  char* none = stringcat("", "");
  EXPECT_STREQ(ab, "ab");
  EXPECT_STREQ(none, "");
  // For a counted block refer gives the address of its header, and for null it gives null.
  EXPECT_EQ(refer(ab), static_cast<void*>(headerof(ab)));
  EXPECT_EQ(refer(nullptr), nullptr);
  // A null pointer has no count, and refr answers -777 for it. The same number appears in the
  // output of at wherever a block is absent.
  EXPECT_EQ(refr(nullptr), -777);
  release(empty);
  release(ab);
  release(none);
}

TEST(Support, TimingLine) {
  // The setting is shared by the whole test program, so it is saved here and put back at the end.
  uint8_t saved = interp.performance;
  interp.performance = 1;  // the clock has just been read into tval
  interp.prevtime = 1000;
  // The interval is 61.5 seconds, written as minutes and seconds, then milliseconds, then
  // microseconds: 01.01 500mS 000uS.
  interp.tval = 1061.5;
  EXPECT_EQ(printedout([] { writetime(); }), "\n--> \t\xE4t = 01.01 500mS 000uS\n");
  // After the line is written the two times are equal, so the next interval starts where this one
  // ended.
  EXPECT_EQ(interp.tval, interp.prevtime);
  interp.prevtime = 2000;
  // An interval below one second: 0.012345 seconds splits into 012mS and 345uS, with the minutes
  // and seconds at zero.
  interp.tval = 2000.012345;
  EXPECT_EQ(printedout([] { writetime(); }), "\n--> \t\xE4t = 00.00 012mS 345uS\n");
  interp.performance = saved;
}

TEST(Support, FlagNames) {
  // With no flag set the routine writes END, the same word that at gives for the end point below.
  EXPECT_EQ(printedout([] { type(0); }), "  END\n");
  // CONDITIONAL without YES is spelled out as NO, so a condition shows which branch it belongs to.
  EXPECT_EQ(printedout([] { type(0x10000010); }), "  CONDITIONAL NO ISOPERATOR\n");
  // The last bit has no name in the expected text: detail_type passes over it silently and still
  // lists the four flags it knows.
  EXPECT_EQ(printedout([] { detail_type("v:", ISVARIABLE | GLOBAL | CONDITIONAL | YES |
                                                   0x4000000); }),
            " v: ISVARIABLE GLOBAL CONDITIONAL YES\n");
}

TEST(Support, AtDescribesAPoint) {
  // Only ISONEELEMENT is passed in; HASINTEGER and ISSCALAR in the expected line come from scalar
  // itself. Having no shape block, the value shows empty brackets and -777 as its count.
  point s = scalar(integer(5), ISONEELEMENT);
  EXPECT_EQ(printedout([&] { at(&s); }),
            "  HASINTEGER ISSCALAR ISONEELEMENT\n"
            "SCALAR depth 0, elements 1  shape: [ ]\n"
            "refr(data_pointer) 1, refr(shape_pointer) -777\n 5\n\n");
  discard(s);

  // A matrix owns both a data block and a shape block, each held once, so both counts are 1. The
  // value follows in source form, with its shape after it.
  point m = integers({1, 2, 3, 4, 5, 6}, {2, 3});
  EXPECT_EQ(printedout([&] { at(&m); }),
            "  HASINTEGER ISARRAY\n"
            "rank 2 depth 1, elements 6  shape: [ 2 3 ]\n"
            "refr(data_pointer) 1, refr(shape_pointer) 1\n ( 1 2 3 4 5 6 ) [ 2 3 ]\n\n");
  discard(m);

  // The 2 elements are the header copy and the ADD, and the 1 local is the one recorded in the
  // header copy.
  point f = function(2, 1, {operatorpoint(op::ADD)}, 0, "g");
  EXPECT_EQ(printedout([&] { at(&f); }),
            "  ISFUNCTION\n"
            "FUNCTION arguments 2, locals 1, elements 2 g\n"
            "refr(data_pointer) 1, refr(shape_pointer) 1\n"
            "\n VARS 1 DYADIC\n    ADD\n\n\n");
  discard(f);

  // The end point owns no blocks, so nothing is discarded after it. Its counts are -777, and the
  // line goes on with NONE.
  point end{};
  end.rank = END_RANK;
  EXPECT_EQ(printedout([&] { at(&end); }),
            "  END\nEND depth 0, elements 0  shape: [ ]\n"
            "refr(data_pointer) -777, refr(shape_pointer) -777, refr(shape_pointer) NONE\n\n\n\n");
}

}  // namespace
