// Translation of keywords, synonyms and glyph words, the derived forms, the postfix modifiers,
// ?Y and ?N, WRAP and REFLECT, RUN and BREAK, "::" and the user's bindings of keywords.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/kinds.h"
#include "core/instructions.h"
#include "core/exception.h"
#include "translator/keywords.h"
#include "core/printer.h"
#include "core/symtab.h"
#include "translator/tokens.h"
#include "translation.h"

namespace {

class Keywords : public Translation {
 protected:
  void SetUp() override {
    pelmar_op = 0;
    interp.stepping = 0;
  }
  void TearDown() override {
    Translation::TearDown();
    interp.stepping = 0;
  }
  // Binds a name in the basic table, so that a keyword of that name calls it.
  void bind(const char* name) {
    char* held = stringdup(name);
    hashtab(table, held);
    ::release(held);
  }

  // The points written, up to END, in a short form: "ADD" for an OPERATOR point, "var:x" for a
  // name, "int:1" or "real:0.5" for a scalar, with "(hidden)" for a derived form's operand.
  std::vector<std::string> points() {
    std::vector<std::string> seen;
    for (int i = 0; i < written - 1; ++i) {
      const point& p = code[i];
      if (p.rank == OPERATOR) {
        seen.push_back(Instructions[p.opcode]);
      } else if (p.rank == VARIABLE) {
        seen.push_back(std::string("var:") + p.name);
      } else if (p.rank == SCALAR && p.data_pointer[0].kind == INTEGER) {
        seen.push_back("int:" + std::to_string(p.data_pointer[0].integer));
      } else if (p.rank == SCALAR && p.data_pointer[0].kind == REAL) {
        char number[32];
        std::snprintf(number, sizeof number, "real:%.17g", p.data_pointer[0].real);
        seen.push_back(number);
      } else {
        seen.push_back(rankname(p.rank));
      }
      if (p.rank == SCALAR && p.data_pointer[0].form == CIRCULAR &&
          p.data_pointer[0].attributes == HIDDEN)
        seen.back() += "(hidden)";
    }
    return seen;
  }
  bool isoperator(int i, uint16_t opcode, uint16_t aux, const char* name) {
    const point& p = code[i];
    return p.rank == OPERATOR && p.flags == ISOPERATOR && p.opcode == opcode && p.aux == aux &&
           p.inneraux == 0 && p.context == nullptr && p.body == nullptr &&
           std::strcmp(p.name, name) == 0;
  }
};

using strings = std::vector<std::string>;

// Every spelling of the vocabulary, with a blank where a multi-word form has separators,
// translates through the scanner into what its line says.
TEST_F(Keywords, EverySpellingTranslatesAsItsLine) {
  for (const wordentry& e : vocabulary()) {
    for (const char* const* w = e.words; *w; ++w) {
      std::string word = *w;
      SCOPED_TRACE(word);
      switch (e.form) {
        case wordform::plain:
        case wordform::assigning:
          ASSERT_EQ(sentence(word + " ."), 2);
          EXPECT_TRUE(isoperator(0, e.opcode, e.aux, word.c_str()));
          break;
        case wordform::circle:
          ASSERT_EQ(sentence(word + " ."), 3);
          EXPECT_EQ(points(), (strings{"int:" + std::to_string(int(e.operand)) + "(hidden)",
                                       "CIRCULAR"}));
          EXPECT_EQ(code[0].flags, ISSCALAR | HASINTEGER);
          EXPECT_TRUE(isoperator(1, op::CIRCULAR, 0, word.c_str()));
          break;
        case wordform::exponent:
          ASSERT_EQ(sentence(word + " ."), 3);
          EXPECT_EQ(code[0].flags, ISSCALAR | HASREAL);
          EXPECT_EQ(code[0].data_pointer[0].real, e.operand);
          EXPECT_TRUE(isoperator(1, op::POWER, 0, word.c_str()));
          break;
        case wordform::root:
          ASSERT_EQ(sentence(word + " ."), 3);
          EXPECT_TRUE(isoperator(0, op::RECIPROCAL, 0, "ROOT"));
          EXPECT_TRUE(isoperator(1, op::POWER, 0, ""));
          break;
        case wordform::yieldto:
          ASSERT_EQ(sentence(word + " ."), 3);
          EXPECT_TRUE(isoperator(0, op::YIELDTO, 0, "YIELDTO"));
          EXPECT_TRUE(isoperator(1, op::RETURN, 0, ""));
          break;
        case wordform::postfix:
          ASSERT_EQ(sentence("+ " + word + " ."), 2);
          EXPECT_TRUE(isoperator(0, e.opcode, op::ADD, ("+ " + word).c_str()));
          break;
        case wordform::conditional:
          ASSERT_EQ(sentence("SUM " + word + " ."), 2);
          EXPECT_EQ(code[0].opcode, e.opcode);
          EXPECT_EQ(code[0].aux, op::REDUCE);
          EXPECT_EQ(code[0].inneraux, op::ADD);
          EXPECT_STREQ(code[0].name, ("SUM " + word).c_str());
          EXPECT_EQ(code[0].flags,
                    ISOPERATOR | CONDITIONAL | (e.opcode == op::IF_YES ? YES : 0u));
          break;
        case wordform::run:
          ASSERT_EQ(sentence(word + " ."), 2);
          EXPECT_TRUE(isoperator(0, op::RUN, 0, "RUN"));
          break;
        case wordform::breaking:
          interp.stepping = 1;
          EXPECT_EQ(sentence("1 " + word + " 2 ."), 0);
          EXPECT_EQ(interp.stepping, 0);
          break;
        case wordform::primitive:
          EXPECT_EQ(sentence(word + " ."), 1);
          EXPECT_EQ(pelmar_op, 1);
          pelmar_op = 0;
          break;
      }
      EXPECT_EQ(err, "");
      interp.stepping = 0;
    }
  }
}

struct Spelling {
  const char* text;
  uint16_t opcode;
  uint16_t aux;
};

// A sample of every class, checked against the instruction and aux it must give.
TEST_F(Keywords, SpellingsGiveTheirInstructionAndAux) {
  const Spelling cases[] = {
      {"ADD", op::ADD, 0},
      {"+", op::ADD, 0},
      {"CENTRE", op::SUBTRACT, 0},
      {"\xB9", op::MULTIPLY, 0},
      {"\xB0\xB9", op::DIRECTION, 0},
      {"\xB0+", op::CONJUGATE, 0},
      {"\xB0|", op::MAGNITUDE, 0},
      {"\xB0??", op::RANDOM, 0},
      {"\xA9", op::LOGARITHM, 0},
      {"\xB0\xA9", op::NATURALLOG, 0},
      {"eX", op::EXPONENTIAL, 0},
      {"LOGe", op::NATURALLOG, 0},
      {"PI*", op::PITIMES, 0},
      {"BePOW", op::POWE, 0},
      {"COTANGENS", op::COTAN, 0},
      {"ACSCH", op::ACOSECH, 0},
      {"\xCC", op::INPUT, 0},
      {"\xCC\xCC", op::OUTPUT, op::PRINT},
      {"\xCCo", op::PRINT, op::PRINT},
      {"TELL", op::PRINT, op::NOOP},
      {"REVEAL", op::OUTPUT, op::NOOP},
      {"TEXTFORM", op::DISASSEMBLE, op::TEXTWRITE},
      {"SED", op::REWIND, 0},
      {"STREAMEDIT", op::REWIND, 0},
      {"LSBOPEN", op::OPEN, op::SMALL},
      {"LSB OPEN", op::OPEN, op::SMALL},
      {"LSB\tOPEN", op::OPEN, op::SMALL},
      {"MSB OPEN", op::OPEN, 0},
      {"ATOM", op::ENCLOSE, op::NUMBER},
      {"FIRSTONE", op::FIRST, op::FIRST},
      {"FIRST ELEMENT", op::FIRST, op::FIRST},
      {"FIRST\"|ELEMENT", op::FIRST, op::FIRST},
      {"REDUCING\nREST", op::REST, op::REDUCE},
      {"EXACT  MATCH", op::MATCH, op::EXACT},
      {"\xAD", op::MATCH, 0},
      {"\xB0\xAD", op::DEPTH, 0},
      {"\xB0,[]", op::RAVELAXIS, 0},
      {",[.]", op::LAMINATE, 0},
      {"\xC6[]", op::TAKEAXIS, 0},
      {"\xB0\xDC[]", op::REVERSEAXIS, 0},
      {"[][]", op::INDEXAXIS, 0},
      {"\\[]", op::EXPANDAXIS, 0},
      {"\xAB.\xAB", op::INNERPRODUCT, 0},
      {"SUM", op::REDUCE, op::ADD},
      {"LARGEST", op::REDUCE, op::MAXIMUM},
      {"ANYROW", op::REDUCELASTAXIS, op::OR},
      {"SMALLESTLASTAXIS", op::REDUCELASTAXIS, op::MINIMUM},
      {"STENCIL", op::MASK, 0},
      {"DICTIONARY", op::CONTEXT, 0},
      {"PREVIOUSCONTEXT", op::CONTEXT, op::PREVIOUS},
      {"GLOBAL DICTIONARY", op::CONTEXT, op::BASIC},
      {"NEW CONTEXT", op::CONTEXT, op::SMALL},
      {"NEWSMALL\tCONTEXT", op::CONTEXT, op::SMALL},
      {"NEW LARGE DICTIONARY", op::CONTEXT, op::LARGE},
      {"?\xC5", op::IF, 0},
      {"\xC5%", op::JUMP, 0},
      {"\xC1\xC0", op::SWAP, 0},
      {"\xC0\xC0", op::DUPLICATE, 0},
      {":]", op::COLLECT, op::DISCARD},
      {".]", op::COLLECT, op::MARK},
      {".][.", op::DISPERSE, op::MARK},
      {"..]", op::COLLECT, 0},
      {"LOOPING", op::LOOP, op::DISCARD},
      {"TRACEALL", op::TRACE, '^'},
      {"RUNALL", op::RUN, '^'},
      {"TEXTCALL", op::CALL, op::TEXTREAD},
      {"QUIT", op::ENDPROCESS, 0},
      {"VERB", op::OPERATOR, 0},
      {"!??", op::DEAL, 0},
      {"!\xDF", op::STRONGNOR, 0},
      {"!~v", op::STRONGNOR, 0},
      {"~==", op::NOTIDENTICAL, 0},
  };
  for (const Spelling& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(sentence(std::string(c.text) + " ."), 2);
    EXPECT_TRUE(isoperator(0, c.opcode, c.aux, c.text));
  }
}

struct Scan {
  const char* text;
  strings expected;
};

// Where one word ends and the next begins.
TEST_F(Keywords, WordsEndAtTheirDelimiter) {
  const Scan cases[] = {
      {"2 3 ADD.", {"int:2", "int:3", "ADD"}},
      {"2 3 ADDX .", {"int:2", "int:3", "var:ADDX"}},
      {"value .", {"OR", "var:alue"}},
      {"RANDOMISED .", {"RANDOMISE", "var:D"}},
      {"ENDING 5 .", {}},
      {"3 -5 .", {"int:3", "int:-5"}},
      {"3 - 5 .", {"int:3", "SUBTRACT", "int:5"}},
      {"3 \xAF" "5 .", {"int:3", "int:-5"}},
      {"2 3\xB9.", {"int:2", "int:3", "MULTIPLY"}},
      {"<= 1 .", {"NOTGREATER", "int:1"}},
      {"<=X .", {"LESS", "var:=X"}},
      {"#-5 .", {"NOTEQUIVALENT", "int:-5"}},
      {"# .", {"NOTEQUIVALENT"}},
      {"## .", {"NOTIDENTICAL"}},
      {"1+2 .", {"int:1", "ADD", "int:2"}},
      {"2**3 .", {"int:2", "POWER", "int:3"}},
      {"FIRST ONE .", {"FIRST", "var:ONE"}},
      {"add Add sum EX ex .", {"var:add", "var:Add", "var:sum", "var:EX", "var:ex"}},
      {"1+//2 .", {"int:1", "ADD", "DIVIDE", "DIVIDE", "int:2"}},
      {"1+//+ .", {"int:1", "REDUCE", "ADD"}},
      {"x SIN .", {"var:x", "int:1(hidden)", "CIRCULAR"}},
      {"x ARCCOSINH .", {"var:x", "int:-6(hidden)", "CIRCULAR"}},
      {"x SQRT .", {"var:x", "real:0.5(hidden)", "POWER"}},
      {"x SQR .", {"var:x", "real:2(hidden)", "POWER"}},
      {"x CBR .", {"var:x", "real:3(hidden)", "POWER"}},
      {"x CBRT .", {"var:x", "real:0.33333333333333331(hidden)", "POWER"}},
      {"a 3 ROOT .", {"var:a", "int:3", "RECIPROCAL", "POWER"}},
      {"f YIELDTO .", {"var:f", "YIELDTO", "RETURN"}},
  };
  for (const Scan& c : cases) {
    SCOPED_TRACE(c.text);
    sentence(c.text);
    EXPECT_EQ(points(), c.expected);
    EXPECT_EQ(err, "");
  }
  // Without a delimiter after it, the last word of a text is no keyword.
  sentence("ADD");
  EXPECT_EQ(points(), (strings{"var:ADD", "ENDPROCESS"}));
}

TEST_F(Keywords, PostfixModifiersRewriteThePointBefore) {
  sentence("+ // .");
  EXPECT_TRUE(isoperator(0, op::REDUCE, op::ADD, "+ //"));
  sentence("ADD REDUCE .");
  EXPECT_TRUE(isoperator(0, op::REDUCE, op::ADD, "ADD REDUCE"));
  sentence("ADD REDUCE REDUCE .");
  EXPECT_TRUE(isoperator(0, op::REDUCE, op::REDUCE, "ADD REDUCE REDUCE"));
  sentence("* \xB0.\xAB .");
  EXPECT_TRUE(isoperator(0, op::OUTERPRODUCT, op::MULTIPLY, "* \xB0.\xAB"));

  // Nothing to modify: the point before stays as it was and nothing is written.
  ASSERT_EQ(sentence("3 REDUCE ."), 2);
  EXPECT_EQ(points(), strings{"int:3"});
  EXPECT_NE(err.find("79 - missing scalar function"), std::string::npos);
  EXPECT_NE(err.find("Instruction:"), std::string::npos);
  ASSERT_EQ(sentence("REDUCE ."), 1);
  EXPECT_EQ(err, "\n79 - missing scalar function/operator to the left of REDUCE/SCAN operator.\n\n");
  ASSERT_EQ(sentence("OUTERPRODUCT 1 ."), 2);
  EXPECT_NE(err.find("74 - missing scalar function"), std::string::npos);
  // The first word of a body has nothing before it in the body either.
  sentence("MONADIC \\\\ ; .");
  EXPECT_NE(err.find("79 -"), std::string::npos);
  EXPECT_EQ(code[0].rank, FUNCTION);
}

TEST_F(Keywords, ConditionalsMarkOrFollowTheirPoint) {
  sentence("x ?Y .");
  EXPECT_EQ(code[0].rank, VARIABLE);
  EXPECT_EQ(code[0].flags & (CONDITIONAL | YES), CONDITIONAL | YES);
  sentence("5 IF_NO .");
  EXPECT_EQ(code[0].flags, ISSCALAR | HASINTEGER | CONDITIONAL);
  sentence("ADD ?N .");
  EXPECT_EQ(code[0].opcode, op::IF_NO);
  EXPECT_EQ(code[0].aux, op::ADD);
  EXPECT_STREQ(code[0].name, "ADD ?N");

  // After a function value the conditional call is a point of its own.
  ASSERT_EQ(sentence(": 1 ; ?Y ."), 3);
  EXPECT_EQ(code[0].rank, FUNCTION);
  EXPECT_EQ(code[1].rank, OPERATOR);
  EXPECT_EQ(code[1].flags, ISFUNCTION);
  EXPECT_EQ(code[1].opcode, op::IF_YES);
  EXPECT_EQ(code[1].aux, 65531);
  EXPECT_STREQ(code[1].name, "?Y");

  // Nothing before the sentence's first point: refused, nothing written before the buffer.
  ASSERT_EQ(sentence("?Y 1 ."), 2);
  EXPECT_EQ(points(), strings{"int:1"});
  EXPECT_NE(err.find("147 -"), std::string::npos);
  ASSERT_EQ(sentence("?N ."), 1);
  EXPECT_NE(err.find("148 -"), std::string::npos);
}

TEST_F(Keywords, EdgeModesOfMask) {
  sentence("WRAP MASK .");
  EXPECT_TRUE(isoperator(0, op::MASK, op::WRAP, "WRAP MASK"));
  sentence("REFLECT\nMASK .");
  EXPECT_TRUE(isoperator(0, op::MASK, op::REFLECT, "REFLECT MASK"));
  EXPECT_EQ(out, "\n");

  sentence("WRAP 3 MASK .");
  EXPECT_EQ(err, "\n982 - WRAP/REFLECT modifier available only for MASK.\n\n");
  EXPECT_TRUE(isoperator(0, op::MASK, 0, "MASK"));
  EXPECT_EQ(written, 2);
  // The "." after WRAP is taken by the error, so the sentence goes on.
  sentence("WRAP. 5 .");
  EXPECT_EQ(points(), strings{"int:5"});
  sentence("WRAP MASKS .");
  EXPECT_NE(err.find("982 -"), std::string::npos);
  // At the write limit WRAP writes nothing, so nothing lands beyond the code area.
  std::string full;
  for (int i = 0; i < CODEPOINTS - 1; ++i) full += "1 ";
  EXPECT_EQ(sentence(full + "WRAP ."), 0);
}

TEST_F(Keywords, RunAndBreakActOnTheStepper) {
  interp.stepping = 1;
  ASSERT_EQ(sentence("RUN ."), 1);
  EXPECT_EQ(interp.stepping, 0);
  ASSERT_EQ(sentence("RUN ."), 2);
  EXPECT_TRUE(isoperator(0, op::RUN, 0, "RUN"));
  interp.stepping = 1;
  EXPECT_EQ(sentence("1 2 BREAK 3 ."), 0);
  EXPECT_EQ(interp.stepping, 0);
  // A user's RUN or BREAK is called like the binding of any other keyword.
  bind("RUN");
  bind("BREAK");
  interp.stepping = 1;
  sentence("RUN BREAK .");
  EXPECT_EQ(points(), (strings{"var:RUN", "var:BREAK"}));
  EXPECT_EQ(interp.stepping, 1);
  interp.stepping = 0;
}

TEST_F(Keywords, UserBindingsAndThePrimitiveEscape) {
  bind("ADD");
  sentence("2 3 ADD .");
  ASSERT_EQ(code[2].rank, VARIABLE);
  EXPECT_EQ(code[2].flags, ISVARIABLE | ISOPERATOR);
  EXPECT_EQ(code[2].scope, namescope::SGIG);
  EXPECT_EQ(code[2].elements, 3u);
  EXPECT_EQ(code[2].context, context);
  sentence("2 3 ::ADD .");
  EXPECT_TRUE(isoperator(2, op::ADD, 0, "ADD"));
  EXPECT_EQ(pelmar_op, 0);
  sentence("2 3 :: ADD ADD .");
  EXPECT_EQ(points(), (strings{"int:2", "int:3", "ADD", "var:ADD"}));
  // "::" at the end of a sentence holds for the first word of the next.
  sentence("::.");
  EXPECT_EQ(pelmar_op, 1);
  sentence("ADD .");
  EXPECT_EQ(points(), strings{"ADD"});
  // Of a derived form only the instruction is the user's.
  bind("SIN");
  sentence("x SIN .");
  EXPECT_EQ(points(), (strings{"var:x", "int:1(hidden)", "var:SIN"}));
  bind("+");
  sentence("+ // .");
  EXPECT_EQ(points(), strings{"var:+"});
  EXPECT_NE(err.find("79 -"), std::string::npos);
}

TEST_F(Keywords, WordsMarkTheDefinitionTheyStandIn) {
  sentence("MONADIC WRITE ; .");
  ASSERT_EQ(code[0].rank, FUNCTION);
  EXPECT_TRUE(code[0].flags & INOUT);
  sentence("MONADIC SED ASSEMBLE ?? ; .");
  EXPECT_FALSE(code[0].flags & INOUT);
  EXPECT_TRUE(code[0].flags & GLOBAL);
  EXPECT_TRUE(code[0].flags & ISPROBABLE);
  sentence("MONADIC 5 @x SET ; .");
  EXPECT_TRUE(code[0].flags & GLOBALCHANGE);
  sentence("MONADIC 5 @_y SET ; .");
  EXPECT_FALSE(code[0].flags & GLOBALCHANGE);
  bind("WRITE");
  sentence("MONADIC WRITE ; .");
  EXPECT_FALSE(code[0].flags & INOUT);
}

// What the index must find, worked out from the vocabulary's lines alone: the line with a
// spelling that is the text with its separators as single blanks, or, for an optional gap,
// one with some of its blanks left out; quotes among the separators only for a quoted gap.
const wordentry* spelledby(const std::string& text, bool quotes) {
  for (const wordentry& e : vocabulary()) {
    for (const char* const* w = e.words; *w; ++w) {
      bool matched = text == *w;
      if (!matched && e.gap == wordgap::optional) {
        // The spelling's blanks may each be matched or left out; the text holds none else.
        const char* s = *w;
        size_t i = 0;
        for (; *s; ++s) {
          if (i < text.size() && text[i] == *s) ++i;
          else if (*s != ' ') break;
        }
        matched = !*s && i == text.size();
      }
      if (matched) return quotes && e.gap != wordgap::quoted ? nullptr : &e;
    }
  }
  return nullptr;
}

// Every spelling finds its own line, and every way of writing the parts of a multi-word one (each
// blank left out, or written as each kind of separator and runs of them) finds what the lines
// say; so do words that are no keyword.
TEST(KeywordIndex, FindsWhatTheVocabularySpells) {
  for (const wordentry& e : vocabulary())
    for (const char* const* w = e.words; *w; ++w) EXPECT_EQ(keywordentry(*w), &e) << *w;

  struct separator {
    const char* text;
    bool quotes;
  };
  const separator separators[] = {{"", false},     {" ", false},   {"\t", false},
                                  {"\n", false},   {"\r", false},  {" \t\r\n  ", false},
                                  {"\"", true},    {"|", true},    {" \"| ", true}};
  for (const wordentry& e : vocabulary()) {
    for (const char* const* w = e.words; *w; ++w) {
      std::vector<std::string> parts{""};
      for (const char* c = *w; *c; ++c)
        if (*c == ' ') parts.emplace_back();
        else parts.back() += *c;
      size_t gaps = parts.size() - 1;
      if (!gaps) continue;
      // Each gap takes each separator in turn, the others a blank.
      for (size_t g = 0; g < gaps; ++g) {
        for (const separator& s : separators) {
          std::string written = parts[0], normal = parts[0];
          for (size_t i = 1; i < parts.size(); ++i) {
            const char* between = i - 1 == g ? s.text : " ";
            written += between + parts[i];
            normal += (*between ? " " : "") + parts[i];
          }
          EXPECT_EQ(keywordentry(written), spelledby(normal, s.quotes)) << written;
        }
      }
      // Every gap left out at once.
      std::string joined;
      for (const std::string& p : parts) joined += p;
      EXPECT_EQ(keywordentry(joined), spelledby(joined, false)) << joined;
    }
  }

  const std::string nowords[] = {"",        "fib",      "PRINTX",   "print",  "ADD ",
                                 " ADD",    "ADD\t",    "A",        "MSB",    "OPEN OPEN",
                                 "+ +",     "\xB0 +",   "NEW  ",    "NEWLARGE CONTEXTS",
                                 std::string(1000, 'A'), "FIRST" + std::string(300, ' ')};
  for (const std::string& w : nowords) EXPECT_EQ(keywordentry(w), nullptr) << w;
  // A long run of separators is one blank, however long the word it is in.
  EXPECT_EQ(keywordentry("FIRST" + std::string(300, ' ') + "ELEMENT"),
            spelledby("FIRST ELEMENT", false));
  EXPECT_NE(spelledby("FIRST ELEMENT", false), nullptr);
}

}  // namespace
