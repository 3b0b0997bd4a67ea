// Translation of vector constants, shape lists, named constants, names, labels, locals,
// comments and function definitions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/elements.h"
#include "core/kinds.h"
#include "core/instructions.h"
#include "core/symtab.h"
#include "translator/tokens.h"
#include "translation.h"

namespace {

class Names : public Translation {
 protected:
  const point& at(int i) { return code[i]; }
  static const point& item(const point& v, uint32_t i) { return *v.data_pointer[i].subarray; }
  bool isoperator(const point& p, uint16_t opcode) {
    return p.rank == OPERATOR && p.opcode == opcode;
  }
};

TEST_F(Names, VectorConstants) {
  ASSERT_EQ(sentence("( 1 2 3 ) ."), 2);
  EXPECT_EQ(at(0).rank, 1);
  // A vector of plain numbers is held packed.
  EXPECT_EQ(at(0).flags, ISVECTOR | HASINTEGER | PACKED);
  EXPECT_EQ(at(0).elements, 3u);
  EXPECT_EQ(at(0).depth, 1);
  EXPECT_EQ(at(0).shape_pointer[0].integer, 3);
  EXPECT_EQ(packedintegers(at(0))[2], 3);
  // A short vector's shape is the one its extent's vectors share, whatever its layout.
  EXPECT_EQ(at(0).shape_pointer, vectorshape(3));

  sentence("( 1 2.5 ) .");
  EXPECT_EQ(at(0).flags, ISVECTOR | HASINTEGER | HASREAL | COMPLEXED);
  EXPECT_EQ(at(0).shape_pointer, vectorshape(2));
  sentence("() .");
  EXPECT_EQ(at(0).flags, ISVECTOR | ISEMPTY | HASINTEGER);
  EXPECT_EQ(at(0).shape_pointer, vectorshape(0));
  EXPECT_EQ(at(0).depth, 1);
  sentence("#NIL .");
  EXPECT_EQ(at(0).flags, ISVECTOR | ISEMPTY);
  EXPECT_EQ(at(0).depth, 0);
  sentence("( 5 ) .");
  EXPECT_EQ(at(0).flags, ISVECTOR | HASINTEGER | ISONEELEMENT);
  sentence("( 0#101 '''' 'a' ) .");
  EXPECT_EQ(at(0).data_pointer[0].integer, 5);
  EXPECT_EQ(at(0).data_pointer[0].form, BINARY);
  EXPECT_EQ(at(0).data_pointer[1].ascii, '\'');
  EXPECT_EQ(at(0).data_pointer[2].ascii, 'a');
  // Polar literals read back inside a vector as they do alone.
  sentence("( 2p0 1 ) .");
  EXPECT_EQ(at(0).elements, 2u);
  EXPECT_EQ(at(0).data_pointer[0].kind, COMPLEX);
  EXPECT_EQ(at(0).data_pointer[0].form, POLAR);
}

TEST_F(Names, NestingAndEnclosures) {
  ASSERT_EQ(sentence("( 1 ( 2 3 ) 'ab' ) ."), 2);
  const point& v = at(0);
  EXPECT_EQ(v.elements, 3u);
  EXPECT_TRUE(v.flags & STRUCTURED);
  EXPECT_TRUE(v.flags & ISSTRUCTURE);
  EXPECT_EQ(v.depth, 2);
  EXPECT_EQ(v.data_pointer[1].kind, SUBARRAY);
  EXPECT_EQ(item(v, 1).elements, 2u);
  EXPECT_EQ(item(v, 1).shape_pointer, vectorshape(2));
  EXPECT_EQ(item(v, 2).flags, ISVECTOR | HASASCII);
  EXPECT_EQ(v.shape_pointer, vectorshape(3));

  sentence("( 1 ( 2 ( 3 ) ) ) .");
  EXPECT_EQ(at(0).depth, 3);
  EXPECT_EQ(item(at(0), 1).depth, 2);  // each level one deeper than what it holds

  sentence("`( 1 2 3 ) .");
  EXPECT_EQ(at(0).rank, 1);
  EXPECT_EQ(at(0).flags, ISSCALAR | ISSTRUCTURE | STRUCTURED);
  EXPECT_EQ(at(0).depth, 1);  // the depth of the vector it encloses, as ATOM gives
  EXPECT_EQ(at(0).elements, 1u);
  EXPECT_EQ(item(at(0), 0).elements, 3u);
}

TEST_F(Names, ShapeLists) {
  ASSERT_EQ(sentence("( 1 2 3 4 5 6 ) [ 2 3 ] ."), 2);
  EXPECT_EQ(at(0).rank, 2);
  EXPECT_EQ(at(0).shape_pointer[0].integer, 2);
  EXPECT_EQ(at(0).shape_pointer[1].integer, 3);
  EXPECT_EQ(at(0).elements, 6u);
  sentence("'abcdef' [ 3 2 ] .");
  EXPECT_EQ(at(0).rank, 2);
  EXPECT_TRUE(at(0).flags & HASASCII);
  sentence("( 1 ( 1 2 3 4 ) [2 2] 5 ) .");
  EXPECT_EQ(at(0).elements, 3u);
  EXPECT_EQ(item(at(0), 1).rank, 2);
  EXPECT_EQ(at(0).data_pointer[2].integer, 5);
  // Blanks inside a nested shape list are written out, not skipped silently.
  sentence("( ( 1 2 ) [ 2 ] ) .");
  EXPECT_EQ(out, "  ");
}

TEST_F(Names, NamedConstants) {
  struct row {
    const char* text;
    int32_t kind;
    uint16_t form;
    double value;
  } rows[] = {
      {"#pi", REAL, NUMBER, 3.141592653589793},   {"-#E", REAL, NUMBER, -2.718281828459045},
      {"#SQRT2", REAL, NUMBER, 1.414213562373095}, {"#SIN", INTEGER, CIRCULAR, 1},
      {"#ATANH", INTEGER, CIRCULAR, -7},           {"T", INTEGER, BOOLEAN, 1},
      {"#FALSE", INTEGER, BOOLEAN, 0},             {"#LOGe10", REAL, NUMBER, 2.3025850929940455},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    ASSERT_EQ(sentence(std::string(r.text) + " ."), 2);
    const dataelement& e = at(0).data_pointer[0];
    EXPECT_EQ(e.kind, r.kind);
    EXPECT_EQ(e.form, r.form);
    EXPECT_EQ(e.attributes, NAMED);
    EXPECT_STREQ(e.name, r.text);
    EXPECT_EQ(r.kind == REAL ? e.real : static_cast<double>(e.integer), r.value);
  }
  sentence("( #PI T ) .");
  EXPECT_EQ(at(0).data_pointer[0].attributes, NAMED);
  EXPECT_EQ(at(0).data_pointer[1].form, BOOLEAN);
  sentence("#SINX .");
  EXPECT_EQ(at(0).rank, VARIABLE);
  EXPECT_STREQ(at(0).name, "#SINX");
}

TEST_F(Names, NameForms) {
  struct row {
    const char* text;
    int32_t rank;
    uint32_t flags;
    uint8_t scope;
    const char* name;
    bool bound;
  } rows[] = {
      {"abc", VARIABLE, ISVARIABLE | ISOPERATOR, namescope::SGIG, "abc", true},
      {"@abc", ADDRESS, ISADDRESS | ISOPERATOR, namescope::SGIG, "abc", true},
      {"_abc", VARIABLE, ISVARIABLE, namescope::SAIG, "abc", false},
      {"@_abc", ADDRESS, ISADDRESS, namescope::SAIG, "abc", false},
      {"$abc", VARIABLE, ISVARIABLE, namescope::SAIL, "abc", false},
      {"@$abc", ADDRESS, ISADDRESS, namescope::SAIL, "abc", false},
      {".abc", VARIABLE, ISVARIABLE, namescope::SLIL, "abc", true},
      {"@.abc", ADDRESS, ISADDRESS, namescope::SLIL, "abc", true},
      {"@%L", LABEL, ISADDRESS, 0, "%L", true},
      {"_1", VARIABLE, ISVARIABLE | ISOPERATOR, namescope::SGIG, "_1", true},
      {"x1", VARIABLE, ISVARIABLE | ISOPERATOR, namescope::SGIG, "x1", true},
      {"abc(def", VARIABLE, ISVARIABLE | ISOPERATOR, namescope::SGIG, "abcdef", true},
      {"@ x", ADDRESS, ISADDRESS | ISOPERATOR, namescope::SGIG, " x", true},
      {"\x02" "a b\x03", VARIABLE, ISVARIABLE | ISOPERATOR, namescope::SGIG, "a b", true},
      {"\x02$ab\x03", VARIABLE, ISVARIABLE, namescope::SAIL, "ab", false},
      {"@\x02_ab\x03", ADDRESS, ISADDRESS, namescope::SAIG, "ab", false},
      {"\x02" "ADD\x03", VARIABLE, ISVARIABLE | ISOPERATOR, namescope::SGIG, "ADD", true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    sentence(std::string(r.text) + " .");
    const point& p = at(0);
    EXPECT_EQ(p.rank, r.rank);
    EXPECT_EQ(p.flags, r.flags);
    EXPECT_EQ(p.scope, r.scope);
    EXPECT_STREQ(p.name, r.name);
    EXPECT_EQ(p.elements, std::strlen(r.name));
    EXPECT_EQ(p.body != nullptr, r.bound);
  }
  EXPECT_NE(checkhash(table, "abc"), nullptr);
}

TEST_F(Names, SplitsOfNames) {
  ASSERT_EQ(sentence("a.b ."), 3);
  EXPECT_STREQ(at(0).name, "a");
  EXPECT_EQ(at(1).scope, namescope::SLIL);
  EXPECT_STREQ(at(1).name, "b");
  sentence("abc(def ");
  EXPECT_EQ(out, "(");
  sentence("\x02" "abc .");  // the end of the input ends a quoted name
  EXPECT_STREQ(at(0).name, "abc .");
  EXPECT_TRUE(isoperator(at(1), op::ENDPROCESS));
  // The empty quoted name is refused, with the prefixes turned off too, and at the end of the
  // input (which ends the process too).
  struct refused {
    const char* text;
    int64_t points;
  };
  for (refused r : {refused{"\x02\x03 .", 1}, refused{"\x02\x02\x03 .", 1},
                    refused{"@\x02\x02\x03 .", 1}, refused{"\x02\x02", 2}}) {
    SCOPED_TRACE(testing::PrintToString(std::string(r.text)));
    sentence(r.text);
    EXPECT_EQ(written, r.points);
    EXPECT_NE(err.find("23 - "), std::string::npos);
  }
}

TEST_F(Names, LabelsAndComments) {
  ASSERT_EQ(sentence("1 2 %loop 3 @%loop ."), 6);
  EXPECT_TRUE(isoperator(at(2), op::NOOP));
  EXPECT_STREQ(at(2).name, "%loop");
  EXPECT_EQ(at(4).rank, LABEL);
  EXPECT_EQ(at(4).body->data_pointer[0].integer, 4);

  sentence("1 \"a comment\" 2 \xBCother\xBC .");
  EXPECT_TRUE(isoperator(at(1), op::NOOP));
  EXPECT_EQ(at(1).aux, op::CONTEXT);
  EXPECT_STREQ(at(1).name, "a comment");
  EXPECT_STREQ(at(3).name, "other");
}

TEST_F(Names, LocalVariables) {
  struct row {
    const char* text;
    int32_t rank;
    int64_t held;
    const char* error;
  } rows[] = {
      {"VARS 2 MONADIC &1 ;", LOCALVARIABLE, 0, nullptr},
      {"VARS 2 MONADIC @&2 ;", LOCALADDRESS, 1, nullptr},
      {"VARS 2 MONADIC &3 ;", LOCALVARIABLE, 2, "152 - "},
      {"VARS 2 MONADIC &0 ;", LOCALVARIABLE, -1, "150 - "},
      {"VARS 2 MONADIC &\xAF" "1 ;", LOCALVARIABLE, -1, "150 - "},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    sentence(std::string(r.text) + " .");
    const point& p = at(0).body[1];
    EXPECT_EQ(p.rank, r.rank);
    EXPECT_EQ(p.data_pointer[0].integer, r.held);
    if (r.error) EXPECT_NE(err.find(r.error), std::string::npos);
    else EXPECT_EQ(err, "");
  }
  sentence("&1 .");
  EXPECT_EQ(at(0).rank, LOCALVARIABLE);
  EXPECT_NE(err.find("151 - "), std::string::npos);
}

TEST_F(Names, Headers) {
  struct row {
    const char* text;
    int16_t arguments;
    uint16_t locals;
  } rows[] = {
      {": ;", -1, 0},
      {"FUNCTION ;", -1, 0},
      {"NILADIC ;", 0, 0},
      {"MONADIC ;", 1, 0},
      {"DYADIC ;", 2, 0},
      {"TRIADIC ;", 3, 0},
      {"ARGS 2 VARS 3 FUNCTION ;", 2, 3},
      {"VARS 3 ARGS 2 FUNCTION ;", 2, 3},
      {"ARGS12 FUNCTION ;", 12, 0},
      {"ARGS -1 FUNCTION ;", -1, 0},
      {"ARGS \xAF" "1 FUNCTION ;", -1, 0},
      {"VARS 2 TRIADIC ;", 3, 2},
      {"VARS 2 NEADIC ;", -1, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    ASSERT_EQ(sentence(std::string(r.text) + " ."), 2);
    EXPECT_EQ(at(0).rank, FUNCTION);
    EXPECT_EQ(at(0).arguments, r.arguments);
    EXPECT_EQ(localsof(at(0)), r.locals);
  }
  EXPECT_EQ(err, "Warning, a NEADIC can not have local VARS!");
  sentence("ARGS -1 FUNCTION ;.");
  EXPECT_STREQ(at(0).name, "ARGS -1 FUNCTION");
  // Counts that the header cannot hold are refused, not cut to 16 bits.
  sentence("VARS -1 MONADIC 1 .");
  EXPECT_NE(err.find("150 - "), std::string::npos);
  EXPECT_NE(at(0).rank, FUNCTION);
  sentence("VARS 65536 MONADIC 1 .");
  EXPECT_NE(err.find("146 - "), std::string::npos);
  EXPECT_NE(at(0).rank, FUNCTION);
  // A tab does not separate the TRIADIC form: three words instead.
  sentence("VARS 2\tTRIADIC ; .");
  EXPECT_NE(at(0).rank, FUNCTION);
}

TEST_F(Names, DefinitionBodies) {
  ASSERT_EQ(sentence("MONADIC 1 x ; ."), 2);
  const point& f = at(0);
  EXPECT_EQ(f.flags & ISFUNCTION, ISFUNCTION);
  EXPECT_TRUE(f.flags & GLOBAL);  // a plain name inside resolves globally
  EXPECT_EQ(f.elements, 4u);
  EXPECT_EQ(f.body[0].elements, 3u);
  EXPECT_EQ(f.body[0].body, f.body);
  EXPECT_EQ(f.body[2].rank, VARIABLE);
  EXPECT_TRUE(isoperator(f.body[3], op::FUNCTIONEND));
  EXPECT_STREQ(f.body[3].name, ";");
  EXPECT_EQ(f.body[4].flags, 0u);

  sentence(": ; .");
  EXPECT_EQ(at(0).elements, 2u);
  EXPECT_EQ(at(0).body[0].elements, 1u);

  // Nested: the inner function lies in the outer body, and each closes where it opened.
  ASSERT_EQ(sentence("VARS 2 MONADIC 1 VARS 1 DYADIC &1 ; &2 ; 7 ."), 3);
  const point& outer = at(0);
  EXPECT_EQ(outer.body[2].rank, FUNCTION);
  EXPECT_EQ(localsof(outer.body[2]), 1);
  EXPECT_EQ(outer.body[3].rank, LOCALVARIABLE);
  EXPECT_EQ(err, "");  // &2 is checked against the outer definition again
  EXPECT_EQ(at(1).data_pointer[0].integer, 7);
}

TEST_F(Names, SentenceEndClosesEveryDefinition) {
  ASSERT_EQ(sentence("DYADIC 1 MONADIC 2 ."), 2);
  EXPECT_EQ(at(0).rank, FUNCTION);
  EXPECT_EQ(at(0).body[2].rank, FUNCTION);
  EXPECT_STREQ(at(0).body[2].body[2].name, ".");
  EXPECT_EQ(at(1).flags, 0u);
  std::string pending = "\nFUNCTION definition pending, the FUNCTION is forcibly finished.\n";
  EXPECT_EQ(err, pending + pending);

  sentence("; 1 .");
  EXPECT_EQ(err, "[Oxmel] error: No FUNCTION pending!\n");
  EXPECT_EQ(written, 2);

  sentence("MONADIC 1");  // the end of the input closes it too
  EXPECT_EQ(at(0).rank, FUNCTION);
  EXPECT_TRUE(isoperator(at(1), op::ENDPROCESS));
}

TEST_F(Names, LocalTableStaysWithItsFunction) {
  // The function's own names go to its table; later names of the sentence bind globally.
  sentence("MONADIC .x ; .y .");
  symtab* fn = at(0).body[2].context;
  EXPECT_NE(fn, context);
  EXPECT_EQ(fn->table[0].kind, SMALLTABLE);
  EXPECT_NE(checksmallhash(fn->table, "x"), nullptr);
  EXPECT_NE(at(1).context, fn);
  EXPECT_EQ(checksmallhash(fn->table, "y"), nullptr);
}

TEST_F(Names, BodyLimit) {
  std::string body = "MONADIC";
  for (int i = 0; i < 1022; ++i) body += " 1";
  EXPECT_EQ(sentence(body + " ; ."), 2);
  EXPECT_EQ(sentence(body + " 1 ; ."), 0);
}

}  // namespace
