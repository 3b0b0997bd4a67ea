/*
 * Turns a word matched by the scanner into the points of its instruction. A constant table of
 * spellings is hashed into an index at compile time; keywordentry normalises the word and probes
 * that index, and keyword hands the line it finds to writeentry, which picks a writer by the
 * line's form. A writer either adds points at pc or rewrites the point just before it, so the
 * result depends on what the sentence has written so far. The writers share state with the rest of
 * the translator: the return stack, the record stack of names, the flags on the innermost open
 * header, pelmar_op and the stepping switch. WRAP and REFLECT bypass the table: edgemode stores a
 * mode that the next call, edgemask or noedgemask, uses up.
 */
#include "translator/keywords.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <string>
#include <string_view>

#include "core/instructions.h"
#include "core/exception.h"
#include "translator/literals.h"
#include "translator/names.h"
#include "core/printer.h"
#include "core/symtab.h"
#include "translator/tokens.h"

namespace {

using enum wordform;

// Synonyms share a line; a variant of an instruction (another aux, a hidden operand) has a line
// of its own. Glyph words are spelled with their Latin-1 bytes.
constexpr wordentry entries[] = {
    // Files, workspaces and the terminal.
    {{"READ"}, op::READ, 0, INOUT},
    {{"WRITE"}, op::WRITE, 0, INOUT},
    {{"APPEND"}, op::APPEND, 0, INOUT},
    {{"FORMTEXT", "TEXTFORM"}, op::DISASSEMBLE, op::TEXTWRITE, INOUT},
    {{"READTEXT", "TEXTREAD"}, op::TEXTREAD, 0, INOUT},
    {{"TEXTWRITE", "WRITETEXT"}, op::TEXTWRITE, 0, INOUT},
    {{"APPENDTEXT", "TEXTAPPEND"}, op::TEXTAPPEND, 0, INOUT},
    {.words = {"OPEN", "MSB OPEN"}, .opcode = op::OPEN, .mark = INOUT, .gap = wordgap::optional},
    {.words = {"LSB OPEN"}, .opcode = op::OPEN, .aux = op::SMALL, .mark = INOUT,
     .gap = wordgap::optional},
    {{"CLOSE"}, op::CLOSE, 0, INOUT},
    {{"DATAIN", "DATAREAD"}, op::DATAIN, 0, INOUT},
    {{"DATAOUT", "DATAWRITE"}, op::DATAOUT, 0, INOUT},
    {{"REWIND"}, op::REWIND, 0, INOUT},
    {{"SED", "STREAMED", "STREAMEDIT"}, op::REWIND},
    {{"REPOSITION", "SEEK"}, op::SEEK, 0, INOUT},
    {{"SAVE"}, op::SAVE, 0, INOUT},
    {{"LOAD"}, op::LOAD, 0, INOUT},
    {{"DUMP", "DUMPSTACK"}, op::DUMPSTACK, 0, INOUT},
    {{"REMEMBER"}, op::REMEMBER, 0, INOUT},
    {{"WIPE"}, op::WIPE, 0, GLOBALCHANGE},
    {{"INPUT", "QUADIN", "\xCC"}, op::INPUT, 0, INOUT},
    {{"OUTPUT", "TOS", "\xCC\xCC"}, op::OUTPUT, op::PRINT, INOUT},
    {{"REVEAL"}, op::OUTPUT, op::NOOP, INOUT},
    {{"PRINT", "QUADOUT", "\xCCo"}, op::PRINT, op::PRINT, INOUT},
    {{"TELL"}, op::PRINT, op::NOOP, INOUT},
    {{"QUOTED", "QUOTEDIN", "QUOTEDINPUT", "QUOTEQUAD", "TEXTINPUT", "\xCD"}, op::QUOTEDIN, 0,
     INOUT},
    {{"VARIABLES", "VARS"}, op::VARIABLES},
    {{"FNS", "FUNCS", "FUNCTIONS"}, op::FUNCTIONS},

    // Monadic scalar functions.
    {{"CONJUGATE", "\xB0+"}, op::CONJUGATE},
    {{"NEGATIVE", "\xB0-"}, op::NEGATIVE},
    {{"SIGN", "SIGNUM"}, op::SIGNUM},
    {{"DIRECTION", "\xB0\xB9"}, op::DIRECTION},
    {{"RECIPROCAL", "\xB0\xBA"}, op::RECIPROCAL},
    {{"ABS", "ABSOLUTE", "MAGNITUDE", "\xB0|"}, op::MAGNITUDE},
    {{"BINARY"}, op::BINARY},
    {{"NUMBER"}, op::NUMBER},
    {{"POLAR"}, op::POLAR},
    {{"CARTESIAN"}, op::CARTESIAN},
    {{"DEG", "DEGREES"}, op::DEG},
    {{"RAD", "RADIANS"}, op::RAD},
    {{"FLOOR", "\xB0\xDB"}, op::FLOOR},
    {{"CEIL", "CEILING", "\xB0\xDA"}, op::CEILING},
    {{"INTEGER", "TRUNC", "TRUNCATE"}, op::TRUNCATE},
    {{"EXP", "EXPONENTIAL", "eX", "\xB0*"}, op::EXPONENTIAL},
    {{"LN", "LOGE", "LOGe", "NATURALLOG", "\xB0\xA9"}, op::NATURALLOG},
    {{"PI*", "PITIMES", "\xB0\xB1"}, op::PITIMES},
    {{"FACTORIAL", "\xB0!"}, op::FACTORIAL},
    {{"NOT", "~", "\xB0~"}, op::NOT},
    {{"BOOLEAN"}, op::BOOLEAN},
    {{"LOGICAL"}, op::LOGICAL},
    {{"CONTRADICTION"}, op::CONTRADICTION},
    {{"PROBABLY"}, op::PROBABLY, 0, ISPROBABLE},
    {{"ISBOOLEAN"}, op::ISBOOLEAN},
    {{"ISLOGICAL"}, op::ISLOGICAL},
    {{"ISBINARY"}, op::ISBINARY},
    {{"ISNUMBER"}, op::ISNUMBER},
    {{"ISCARTESIAN"}, op::ISCARTESIAN},
    {{"ISPOLAR"}, op::ISPOLAR},
    {{"SEED"}, op::SEED},
    {{"RANDOMISE", "RANDOMIZE"}, op::RANDOMISE},
    {{"??", "RANDOM", "\xB0??"}, op::RANDOM, 0, ISPROBABLE},
    {{"?", "ROLL", "\xB0?"}, op::ROLL, 0, ISPROBABLE},

    // Circle functions: twelve by a selector of CIRCULAR, twelve of their own.
    {.words = {"SIN", "SINUS"}, .opcode = op::CIRCULAR, .form = circle, .operand = 1},
    {.words = {"COS", "COSIN", "COSINUS"}, .opcode = op::CIRCULAR, .form = circle, .operand = 2},
    {.words = {"TAN", "TANGENS"}, .opcode = op::CIRCULAR, .form = circle, .operand = 3},
    {.words = {"ARCSIN", "ASIN"}, .opcode = op::CIRCULAR, .form = circle, .operand = -1},
    {.words = {"ACOS", "ACOSIN", "ARCCOS"}, .opcode = op::CIRCULAR, .form = circle,
     .operand = -2},
    {.words = {"ARCTAN", "ATAN"}, .opcode = op::CIRCULAR, .form = circle, .operand = -3},
    {.words = {"SINH"}, .opcode = op::CIRCULAR, .form = circle, .operand = 5},
    {.words = {"COSH", "COSINH"}, .opcode = op::CIRCULAR, .form = circle, .operand = 6},
    {.words = {"TANH"}, .opcode = op::CIRCULAR, .form = circle, .operand = 7},
    {.words = {"ARCSINH", "ASINH"}, .opcode = op::CIRCULAR, .form = circle, .operand = -5},
    {.words = {"ACOSH", "ACOSINH", "ARCCOSH", "ARCCOSINH"}, .opcode = op::CIRCULAR,
     .form = circle, .operand = -6},
    {.words = {"ARCTANH", "ATANH"}, .opcode = op::CIRCULAR, .form = circle, .operand = -7},
    {{"COTAN", "COTANGENS", "CTG"}, op::COTAN},
    {{"SEC", "SECANS"}, op::SEC},
    {{"COSEC", "COSECANS", "CSC"}, op::COSEC},
    {{"ACOTAN", "ACTG", "ARCCOTAN"}, op::ACOTAN},
    {{"ARCSEC", "ASEC"}, op::ASEC},
    {{"ACOSEC", "ACSC", "ARCCOSEC"}, op::ACOSEC},
    {{"COTANH", "CTGH"}, op::COTANH},
    {{"SECH"}, op::SECH},
    {{"COSECH", "CSCH"}, op::COSECH},
    {{"ACOTANH", "ACTGH"}, op::ACOTANH},
    {{"ASECH"}, op::ASECH},
    {{"ACOSECH", "ACSCH"}, op::ACOSECH},

    // Powers, roots and logarithms.
    {{"**", "POW", "POWER"}, op::POWER},
    {.words = {"SQR", "SQUARE"}, .opcode = op::POWER, .form = exponent, .operand = 2.0},
    {.words = {"CBR", "CUBE"}, .opcode = op::POWER, .form = exponent, .operand = 3.0},
    {.words = {"SQRT"}, .opcode = op::POWER, .form = exponent, .operand = 0.5},
    {.words = {"CBRT"}, .opcode = op::POWER, .form = exponent, .operand = 1.0 / 3.0},
    {.words = {"ROOT"}, .opcode = op::RECIPROCAL, .form = root},
    {{"LOG", "LOGARITHM", "\xA9"}, op::LOGARITHM},
    {{"LD", "LOG2"}, op::LD},
    {{"LOG10"}, op::LOG10},
    {{"B2POW", "PD", "POW2"}, op::POW2},
    {{"BEPOW", "BePOW", "POWE", "POWe"}, op::POWE},
    {{"B10POW", "POW10"}, op::POW10},

    // Structure, one operand.
    {{"ENASCII"}, op::ENASCII},
    {{"ENCAPSULATE"}, op::ENCAPSULATE},
    {{"DEASCII"}, op::DEASCII},
    {{"DECAPSULATE"}, op::DECAPSULATE},
    {{"LENGTH", "SHAPE", "\xB0\xF2"}, op::SHAPE},
    {{"RANK"}, op::RANK},
    {{"DEPTH", "\xB0\xAD"}, op::DEPTH},
    {{"RAVEL", "\xB0,"}, op::RAVEL},
    {{"RAVELAXIS", "\xB0,[]"}, op::RAVELAXIS},
    {{"TABLE", "\xB0\xB8"}, op::TABLE},
    {{"ENCLOSE", "\xB0\xEA"}, op::ENCLOSE},
    {{"ATOM", "SCALAR"}, op::ENCLOSE, op::NUMBER},
    {{"ENCLOSEAXIS", "\xB0\xEA[]"}, op::ENCLOSEAXIS},
    {{"DISCLOSE", "\xB0\xEB"}, op::DISCLOSE},
    {{"DISCLOSEAXIS", "\xB0\xEB[]"}, op::DISCLOSEAXIS},
    {{"CAR", "FIRST", "\xB0\xC6"}, op::FIRST},
    {.words = {"FIRSTONE", "FIRSTELEMENT", "FIRST ELEMENT"}, .opcode = op::FIRST,
     .aux = op::FIRST, .gap = wordgap::quoted},
    {{"CDR", "REST", "\xB0\xC7"}, op::REST},
    {.words = {"RREST", "REDUCINGREST", "REDUCING REST"}, .opcode = op::REST,
     .aux = op::REDUCE, .gap = wordgap::quoted},
    {{"..", "INTERVAL", "SPACE", "\xB0\xE9"}, op::INTERVAL},
    {{"ENLIST", "\xB0\xE5"}, op::ENLIST},
    {{"GROUP"}, op::GROUP},
    {{"GRADEUP", "\xB0\xB6"}, op::GRADEUP},
    {{"GRADEDOWN", "\xB0\xB7"}, op::GRADEDOWN},
    {{"MATRIXINVERSE", "\xB0\xCE"}, op::MATRIXINVERSE},
    {{"MIRROR"}, op::MIRROR},
    {{"REVERSE", "REVERSEFIRSTAXIS", "\xB0\xDC"}, op::REVERSE},
    {{"REVERSEAXIS", "\xB0\xDC[]"}, op::REVERSEAXIS},
    {{"REVERSELASTAXIS", "\xB0\xEC"}, op::REVERSELASTAXIS},
    {{"TRANSPOSE", "\xB0\xED"}, op::TRANSPOSE},

    // Execution, evaluation and conversion.
    {{"ASSEMBLE"}, op::ASSEMBLE, 0, GLOBAL},
    {{"DISASSEMBLE"}, op::DISASSEMBLE},
    {{"FORMAT", "TEXT", "\xB0\xE0"}, op::FORMAT},
    {{"!", "EXEC", "EXECUTE", "\xB0\xF0"}, op::EXECUTE},
    {{"LOOP"}, op::LOOP},
    {{"LOOPING", "REPEAT"}, op::LOOP, op::DISCARD},
    {{"RESULT"}, op::RESULT},
    {{"REEVAL", "REEVALUATE"}, op::REEVALUATE},
    {{"OPERATOR", "VERB"}, op::OPERATOR},
    {{"AT"}, op::AT},
    {{"GET"}, op::GET},
    {{"DO"}, op::DO},
    {{"SLEEP"}, op::SLEEP},
    {{"TIME"}, op::TIME},
    {{"POSITION"}, op::POSITION},

    // Dyadic scalar functions.
    {{"+", "ADD"}, op::ADD},
    {{"-", "CENTER", "CENTRE", "SUBTRACT"}, op::SUBTRACT},
    {{"*", "MULTIPLY", "TIMES", "\xB9"}, op::MULTIPLY},
    {{"/", "DIVIDE", "\xBA"}, op::DIVIDE},
    {{"|", "MOD", "MODULO", "RESIDUE"}, op::RESIDUE},
    {{"MIN", "MINIMUM", "SMALLER", "\xDB"}, op::MINIMUM},
    {{"LARGER", "MAX", "MAXIMUM", "\xDA"}, op::MAXIMUM},
    {{"CIRCULAR", "TRIG", "TRIGONOMETRIC", "\xB1"}, op::CIRCULAR},
    {{"BINOMIAL"}, op::BINOMIAL},
    {{"^", "AND", "CONJUNCTION"}, op::AND},
    {{"v", "DISJUNCTION", "OR", "\xEF"}, op::OR},
    {{"~^", "NAND", "\xDE"}, op::NAND},
    {{"~v", "NOR", "\xDF"}, op::NOR},
    {{"!^", "STRONGAND", "STRONGCONJUNCTION"}, op::STRONGAND},
    {{"!v", "!\xEF", "STRONGDISJUNCTION", "STRONGOR"}, op::STRONGOR},
    {{"!~^", "!\xDE", "STRONGNAND"}, op::STRONGNAND},
    {{"!~v", "!\xDF", "STRONGNOR"}, op::STRONGNOR},
    {{"==", "IDENTICAL"}, op::IDENTICAL},
    {{"##", "~==", "NOTIDENTICAL"}, op::NOTIDENTICAL},
    {{"<", "LESS"}, op::LESS},
    {{"<=", "=<", "~>", "NOTGREATER", "\xC8"}, op::NOTGREATER},
    {{"=", "EQUAL", "EQUIVALENT"}, op::EQUIVALENT},
    {{"=>", ">=", "~<", "NOTLESS", "\xC9"}, op::NOTLESS},
    {{">", "GREATER"}, op::GREATER},
    {{"#", "<>", "~=", "NOTEQUAL", "NOTEQUIVALENT", "\xBD"}, op::NOTEQUIVALENT},

    // Structure, two operands.
    {{"RESHAPE", "\xF2"}, op::RESHAPE},
    {{",", "CAT", "CATENATE", "CONS"}, op::CATENATE},
    {{",[]", "CATENATEAXIS"}, op::CATENATEAXIS},
    {{"CATENATELASTAXIS", "\xB8"}, op::CATENATELASTAXIS},
    {{",[.]", "LAMINATE"}, op::LAMINATE},
    {{"PARTITION", "\xEA"}, op::PARTITION},
    {{"PARTITIONAXIS", "\xEA[]"}, op::PARTITIONAXIS},
    {{"PICK", "\xEB"}, op::PICK},
    {{"DROP", "\xC7"}, op::DROP},
    {{"DROPAXIS", "\xC7[]"}, op::DROPAXIS},
    {{"TAKE", "\xC6"}, op::TAKE},
    {{"TAKEAXIS", "\xC6[]"}, op::TAKEAXIS},
    {{"WITHOUT", "~~"}, op::WITHOUT},
    {{"INDEXOF", "\xE9"}, op::INDEXOF},
    {{"MEMBER", "\xE5"}, op::MEMBER},
    {{"GRADEUPCOLLATING", "\xB6"}, op::GRADEUPCOLLATING},
    {{"GRADEDOWNCOLLATING", "\xB7"}, op::GRADEDOWNCOLLATING},
    {{"!??", "DEAL"}, op::DEAL, 0, ISPROBABLE},
    {{"FIND", "\xF5"}, op::FIND},
    {{"ENCODE", "\xC2"}, op::ENCODE},
    {{"DECODE", "\xC3"}, op::DECODE},
    {{"MATRIXDIVIDE", "\xCE"}, op::MATRIXDIVIDE},
    {{"MATCH", "\xAD"}, op::MATCH},
    {.words = {"EXACTMATCH", "EXACT MATCH"}, .opcode = op::MATCH, .aux = op::EXACT,
     .gap = wordgap::required},
    {{"FORMATSPECIFIED", "\xE0"}, op::FORMATSPECIFIED},
    {{"INDEXED", "\xCF"}, op::INDEXED},
    {{"INDEXEDAXIS", "\xCF[]"}, op::INDEXEDAXIS},
    {{"INDEX", "[]"}, op::INDEX},
    {{"INDEXAXIS", "[][]"}, op::INDEXAXIS},
    {{"EXPAND", "\\"}, op::EXPAND},
    {{"EXPANDAXIS", "\\[]"}, op::EXPANDAXIS},
    {{"EXPANDLASTAXIS", "\xB2"}, op::EXPANDLASTAXIS},

    // Products, scans and reductions.
    {.words = {"OUTERPRODUCT", "\xB0.\xAB"}, .opcode = op::OUTERPRODUCT, .form = postfix},
    {{"INNERPRODUCT", "\xAB.\xAB"}, op::INNERPRODUCT},
    {.words = {"SCAN", "\\\\", "\xB0\xAB\\"}, .opcode = op::SCAN, .form = postfix},
    {.words = {"SCANAXIS", "\\\\[]", "\xB0\xAB\\[]"}, .opcode = op::SCANAXIS, .form = postfix},
    {.words = {"SCANLASTAXIS", "\xB0\xAB\xB2"}, .opcode = op::SCANLASTAXIS, .form = postfix},
    {.words = {"REDUCE", "//", "\xB0\xAB/"}, .opcode = op::REDUCE, .form = postfix},
    {{"SUM"}, op::REDUCE, op::ADD},
    {{"PRODUCT"}, op::REDUCE, op::MULTIPLY},
    {{"ALL"}, op::REDUCE, op::AND},
    {{"ANY"}, op::REDUCE, op::OR},
    {{"SMALLEST"}, op::REDUCE, op::MINIMUM},
    {{"LARGEST"}, op::REDUCE, op::MAXIMUM},
    {.words = {"REDUCEAXIS", "//[]", "\xB0\xAB/[]"}, .opcode = op::REDUCEAXIS, .form = postfix},
    {.words = {"REDUCELASTAXIS", "REDUCEROWS", "/-/", "\xB0\xAB\xB3"},
     .opcode = op::REDUCELASTAXIS, .form = postfix},
    {{"SUMLASTAXIS", "SUMROWS"}, op::REDUCELASTAXIS, op::ADD},
    {{"PRODUCTLASTAXIS", "PRODUCTROWS"}, op::REDUCELASTAXIS, op::MULTIPLY},
    {{"ALLLASTAXIS", "ALLROWS"}, op::REDUCELASTAXIS, op::AND},
    {{"ANYLASTAXIS", "ANYROW"}, op::REDUCELASTAXIS, op::OR},
    {{"SMALLESTLASTAXIS", "SMALLESTROW"}, op::REDUCELASTAXIS, op::MINIMUM},
    {{"LARGESTLASTAXIS", "LARGESTROW"}, op::REDUCELASTAXIS, op::MAXIMUM},
    {.words = {"REDUCENWISE", "\xAB/"}, .opcode = op::REDUCENWISE, .form = postfix},
    {.words = {"REDUCENWISEAXIS", "\xAB/[]"}, .opcode = op::REDUCENWISEAXIS, .form = postfix},
    {.words = {"REDUCENWISELASTAXIS", "\xAB\xB3"}, .opcode = op::REDUCENWISELASTAXIS,
     .form = postfix},

    // Compression, replication, rotation and transposition.
    {{"COMPRESS"}, op::COMPRESS},
    {{"COMPRESSAXIS", "COMPRESSCOLUMNS"}, op::COMPRESSAXIS},
    {{"COMPRESSLASTAXIS", "COMPRESSROWS"}, op::COMPRESSLASTAXIS},
    {{"REPLICATE", "/../"}, op::REPLICATE},
    {{"REPLICATEAXIS", "/../[]"}, op::REPLICATEAXIS},
    {{"REPLICATELASTAXIS", "\xB3"}, op::REPLICATELASTAXIS},
    {{"ROTATE", "\xDC"}, op::ROTATE},
    {{"ROTATEAXIS", "\xDC[]"}, op::ROTATEAXIS},
    {{"ROTATELASTAXIS", "\xEC"}, op::ROTATELASTAXIS},
    {{"TRANSPOSEGENERAL", "\xED"}, op::TRANSPOSEGENERAL},
    {{"INTRODUCE"}, op::INTRODUCE},
    {{"EXTRODUCE"}, op::EXTRODUCE},

    // Neighbourhoods, EACH and contexts.
    {{"MASK", "STENCIL"}, op::MASK},
    {{"EACH"}, op::EACH},
    {{"CONTEXT", "DICTIONARY"}, op::CONTEXT},
    {.words = {"PREVIOUS CONTEXT", "PREVIOUS DICTIONARY"}, .opcode = op::CONTEXT,
     .aux = op::PREVIOUS, .gap = wordgap::optional},
    {.words = {"BASIC CONTEXT", "BASIC DICTIONARY", "GLOBAL CONTEXT", "GLOBAL DICTIONARY"},
     .opcode = op::CONTEXT, .aux = op::BASIC, .gap = wordgap::optional},
    {.words = {"NEW CONTEXT", "NEW DICTIONARY", "NEW SMALL CONTEXT", "NEW SMALL DICTIONARY"},
     .opcode = op::CONTEXT, .aux = op::SMALL, .gap = wordgap::optional},
    {.words = {"NEW LARGE CONTEXT", "NEW LARGE DICTIONARY"}, .opcode = op::CONTEXT,
     .aux = op::LARGE, .gap = wordgap::optional},

    // Binding and control.
    {.words = {"ASSIGN", "\xC4"}, .opcode = op::ASSIGN, .form = assigning},
    {.words = {"SET"}, .opcode = op::SET, .form = assigning},
    {{"FORGET"}, op::FORGET, 0, GLOBALCHANGE},
    {{"IF", "?\xC5"}, op::IF},
    {{"GOTO", "\xC5"}, op::GOTO},
    {{"JUMP", "\xC5%"}, op::JUMP},
    {{"CHECK"}, op::CHECK},
    {.words = {"?Y", "IF_YES"}, .opcode = op::IF_YES, .form = conditional},
    {.words = {"?N", "IF_NO"}, .opcode = op::IF_NO, .form = conditional},

    // Stack.
    {{"CLEAR"}, op::CLEAR},
    {{"DISCARD", "LEFT", "POP", "\xC1"}, op::DISCARD},
    {{"RIGHT", "\xC0"}, op::RIGHT},
    {{"DUP", "DUPLICATE", "\xC0\xC0"}, op::DUPLICATE},
    {{"EXCH", "EXCHANGE", "SWAP", "\xC1\xC0"}, op::SWAP},
    {{"MARK", "[."}, op::MARK},
    {{"COLLECT", "..]"}, op::COLLECT},
    {{"COLLECTALL", ":]"}, op::COLLECT, op::DISCARD},
    {{"COLLECTFROMMARK", ".]"}, op::COLLECT, op::MARK},
    {{"DISPERSE"}, op::DISPERSE},
    {{"DISPERSEFROMMARK", ".][."}, op::DISPERSE, op::MARK},
    {{"COUNTSTACK"}, op::COUNTSTACK},
    {{"COUNTTOMARK"}, op::COUNTTOMARK},
    {{"CLEARTOMARK"}, op::CLEARTOMARK},
    {{"DIP"}, op::DIP},
    {{"DEEP"}, op::DEEP},
    {{"PEEK"}, op::PEEK},
    {{"POKE"}, op::POKE},

    // Functions, processes and the interpreter.
    {{"RETURN"}, op::RETURN},
    {{"YIELD"}, op::YIELD},
    {.words = {"YIELDTO"}, .opcode = op::YIELDTO, .form = yieldto},
    {{"PARALLEL"}, op::PARALLEL},
    {{"SERIAL"}, op::SERIAL},
    {{"OPTIMISED", "OPTIMIZED"}, op::OPTIMISED},
    {{"NOOP", "POSTFIX"}, op::NOOP},
    {{"PREFIX"}, op::PREFIX},
    {{"INFIX"}, op::INFIX},
    {{"TRACE"}, op::TRACE},
    {{"TRACEALL"}, op::TRACE, '^'},
    {{"STEP"}, op::STEP},
    {{"STEPALL"}, op::STEP, '^'},
    {.words = {"RUN"}, .opcode = op::RUN, .form = run},
    {{"RUNALL"}, op::RUN, '^'},
    {.words = {"BREAK"}, .opcode = op::NIHIL, .form = breaking},
    {{"EDIT"}, op::EDIT},
    {{"TEXTEDIT"}, op::EDIT, op::TEXTREAD},
    {{"CALL"}, op::CALL},
    {{"TEXTCALL"}, op::CALL, op::TEXTREAD},
    {{"ENDPROCESS", "OFF", "QUIT"}, op::ENDPROCESS},
    {.words = {"::"}, .opcode = op::NIHIL, .form = primitive},
};

// The characters that may separate the parts of a multi-word spelling.
bool separator(char c, bool quoted) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || (quoted && (c == '"' || c == '|'));
}

// The keyword index, made by the compiler, so that no lookup, the first one included, builds or
// allocates anything. It holds every text a spelling is looked up under: the spelling, its parts
// joined by single blanks, and for an optional gap also every way of leaving some blanks out.
// The texts lie one after another in one pool, which the slots of an open-addressing table name
// by offset and length beside the index of their entry, so the table holds no address for the
// loader to relocate.

constexpr size_t longestword = [] {
  // Measured over the spellings alone, which is enough for the shortened variants too, since
  // leaving blanks out only makes a text shorter. It sizes the key buffer of keywordentry as well
  // as the variant buffer below.
  size_t longest = 0;
  for (const wordentry& e : entries)
    for (const char* const* w = e.words; *w; ++w)
      longest = std::max(longest, std::string_view(*w).size());
  return longest;
}();

// Calls each(text, entry) for every text looked up and the entry it finds.
template <typename Each>
constexpr void eachtext(Each each) {
  // The entry is taken by reference and must stay so: the index builder computes its number as the
  // distance of its address from the start of the table, which a copy would not give.
  for (const wordentry& e : entries) {
    for (const char* const* w = e.words; *w; ++w) {
      std::string_view word = *w;
      each(word, e);
      if (e.gap != wordgap::optional) continue;
      // Bit b of `kept` keeps the b-th blank; keeping them all is the spelling itself.
      size_t blanks = static_cast<size_t>(std::ranges::count(word, ' '));
      // With n blanks this runs through 2^n - 1 masks, leaving out the full one that was passed on
      // above. "MSB OPEN" gives only "MSBOPEN"; "NEW SMALL CONTEXT" gives "NEWSMALLCONTEXT" for 0,
      // "NEW SMALLCONTEXT" for 1 and "NEWSMALL CONTEXT" for 2. A spelling without blanks, such as
      // "OPEN", has one mask and so no variant.
      for (size_t kept = 0; kept + 1 < size_t{1} << blanks; ++kept) {
        char variant[longestword]{};
        size_t n = 0;
        // The blank counter b moves only when the character is a blank, because the second half of
        // the condition is not evaluated otherwise. That keeps bit numbers in step with blanks,
        // not with characters.
        for (size_t i = 0, b = 0; i < word.size(); ++i)
          if (word[i] != ' ' || (kept >> b++ & 1)) variant[n++] = word[i];
        // The text points into a buffer that ends with this pass of the loop, so a callback has to
        // copy whatever it wants to keep.
        each(std::string_view(variant, n), e);
      }
    }
  }
}

// The totals of the first walk over the vocabulary. They fix the array sizes of the index, which
// must be constants before the second walk can fill it.
struct indexsizes {
  size_t texts = 0;
  size_t pool = 0;
};

// Counts with the same eachtext that later fills the index, so both walks see the same texts and
// the pool is filled exactly. A change to the variants belongs in eachtext, where both walks pick
// it up.
constexpr indexsizes sizes = [] {
  indexsizes s;
  eachtext([&](std::string_view text, const wordentry&) {
    ++s.texts;
    s.pool += text.size();
  });
  return s;
}();

// A power of two of at least three slots a text, so that a probe, one that fails too, is short.
constexpr size_t slots = std::bit_ceil(3 * sizes.texts);
// Guards the narrowing casts made when a slot is filled. Without it an offset of 65536 would wrap
// to 0 and name the wrong text, and a length of 256 would become 0 and make a used slot look free.
static_assert(sizes.pool <= UINT16_MAX && longestword <= UINT8_MAX &&
              std::size(entries) <= UINT16_MAX);

// FNV-1a over the bytes, used both by the compiler to place texts and at run time to find them, so
// the two must give the same value. The cast to unsigned char matters for the glyph bytes above
// 0x7F: where char is signed they would otherwise be sign-extended and the hash would depend on
// the platform. Unsigned overflow in the multiplication wraps by definition.
constexpr uint32_t hashof(std::string_view text) {
  uint32_t h = 2166136261u;
  for (char c : text) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  return h;
}

// Names a text by its offset in the pool and its line by its number in the vocabulary. Texts in
// the pool have no terminator, so the length is needed to read one as well as to tell a used slot
// from a free one.
struct indexslot {
  uint16_t text;
  uint8_t length;  // 0: the slot is free
  uint16_t entry;
};

struct keywordindex {
  std::array<char, sizes.pool> pool;
  std::array<indexslot, slots> table;
};

// The second walk: each text is hashed, placed in the first free slot from there on, and copied to
// the end of the pool.
constexpr keywordindex keywords = [] {
  // Value initialisation sets every length to 0, so the table starts with all slots free.
  keywordindex index{};
  size_t used = 0;
  eachtext([&](std::string_view text, const wordentry& e) {
    // An empty text would read as a free slot and be lost.
    if (text.empty()) throw "an empty text";
    // Linear probing; the mask replaces a modulo because the slot count is a power of two, and it
    // carries the step from the last slot back to slot 0. The loop ends because at most a third of
    // the slots are ever filled. keywordentry must step in the same way, or it would miss texts
    // that were moved on by a collision.
    for (size_t i = hashof(text) & (slots - 1);; i = (i + 1) & (slots - 1)) {
      indexslot& s = index.table[i];
      if (s.length) {
        // A text spelled by two lines, or twice by one, would leave one of them unreachable:
        // the throw makes the index no constant, so such a vocabulary does not compile.
        if (std::string_view(index.pool.data() + s.text, s.length) == text)
          throw "a text spelled twice";
        continue;
      }
      // The slot records the offset the text was just copied to, so `used` may only move on after
      // both steps.
      std::ranges::copy(text, index.pool.begin() + static_cast<ptrdiff_t>(used));
      s = indexslot{static_cast<uint16_t>(used), static_cast<uint8_t>(text.size()),
                    static_cast<uint16_t>(&e - entries)};
      used += text.size();
      return;
    }
  });
  return index;
}();

// The first point of the code area being written: the sentence's buffer, or the header copy of
// the innermost open definition, which a body's first word sees before it.
point* codeorigin() {
  point* header = headercopy();
  return header ? header : returnstack[0].start;
}

// Marks the innermost open definition with flag; nothing at the top level.
void markdefinition(uint32_t flag) {
  // The flags are ORed in, so marks from several words of one body add up, and a mark of 0 changes
  // nothing.
  if (point* header = headercopy()) header->flags |= flag;
}

// Gives the point a name of its own and lets go of the old one. The new text has to be complete
// before the call, as the callers do by building a separate string from the old name: the old name
// is released before the new one is copied.
void rename(point& p, const std::string& name) {
  release(p.name);
  p.name = stringdup(name.c_str());
}

// The hidden operand of a derived form: a scalar of form CIRCULAR that listings leave out.
void writeoperand(point*& pc, dataelement e) {
  point* at = slot(pc);
  // Form and attributes are set here, on the local copy, so that selectors and exponents are
  // hidden in the same way and the callers need to fill in only kind and value.
  e.form = CIRCULAR;
  e.attributes = HIDDEN;
  *at = scalarpoint(e);
  ++pc;
}

// The selector goes in as an integer whose sign and size choose the function: 1 for SIN, -1 for
// ARCSIN, 5 for SINH.
void writeselector(point*& pc, int64_t selector) {
  dataelement e{};
  e.kind = INTEGER;
  e.integer = selector;
  writeoperand(pc, e);
}

void writeexponent(point*& pc, double exponent) {
  dataelement e{};
  e.kind = REAL;
  e.real = exponent;
  writeoperand(pc, e);
}

void writeplain(point*& pc, symtab* symbols, const wordentry& e, const std::string& word) {
  // When oper returns false, neither the aux nor the mark of the line is applied, so the point
  // before pc is left as it is.
  if (!oper(pc, symbols, word.c_str(), e.opcode)) return;
  // An aux of 0 means the line has none, and whatever oper put there stays. SUM, for example, is
  // REDUCE with ADD as its aux.
  if (e.aux) pc[-1].aux = e.aux;
  markdefinition(e.mark);
}

// ASSIGN and SET use up the record of the name before them: one that stayed unresolved makes
// the assignment change a global.
void writeassigning(point*& pc, symtab* symbols, const wordentry& e, const std::string& word) {
  if (!oper(pc, symbols, word.c_str(), e.opcode)) return;
  // The record is popped whatever it holds, but only after oper has succeeded; the value 1 is the
  // one that marks the definition. With an empty record stack there is nothing to pop and no mark
  // is made.
  if (varsp > 0 && varstack[--varsp] == 1) markdefinition(GLOBALCHANGE);
}

// Adds no point, which is why pc comes by value: the operator already written is turned into the
// modifier, and its own instruction becomes the aux. A point with opcode ADD followed by "//" ends
// as REDUCE with aux ADD, the same pair the line for SUM writes.
void writepostfix(point* pc, const wordentry& e, const std::string& word) {
  int error = e.opcode == op::OUTERPRODUCT ? 74 : 79;
  // At the start of the current code there is no operator to modify, and pc[-1] would lie before
  // that code. So this test has to come before the point is read, and the report has no point to
  // name.
  if (pc == returnstack[pcsp - 1].start) {
    exception(error, nullptr, nullptr);
    return;
  }
  point& before = pc[-1];
  if (before.rank != OPERATOR) {
    exception(error, nullptr, &before);
    return;
  }
  rename(before, std::string(before.name) + " " + word);
  // The old opcode must be saved in aux before the next line overwrites it, or the operator being
  // modified would be lost.
  before.aux = before.opcode;
  before.opcode = e.opcode;
}

// ?Y and ?N condition the point before them, or follow a function value with a conditional call.
void writeconditional(point*& pc, const wordentry& e, const std::string& word) {
  if (pc == codeorigin()) {
    // Nothing stands before the sentence's first point to be conditioned.
    exception(e.opcode == op::IF_YES ? 147 : 148, nullptr, nullptr);
    return;
  }
  point& before = pc[-1];
  // A function value cannot take the condition into its own instruction, so a separate operator
  // point is added that carries IF_YES or IF_NO with CONDITIONALCALL as its aux. This path returns
  // early: the flags set at the end of the function are meant for a conditioned point and are not
  // put on the function value.
  if (before.rank == FUNCTION) {
    point* at = slot(pc);
    point p{};
    p.rank = OPERATOR;
    p.flags = ISFUNCTION;
    p.name = stringdup(word.c_str());
    p.opcode = e.opcode;
    p.aux = CONDITIONALCALL;
    *at = p;
    ++pc;
    return;
  }
  // Opcode, aux and inneraux move down one place, innermost first, so that nothing is overwritten
  // before it is saved. REDUCE with aux ADD followed by ?Y becomes IF_YES with aux REDUCE and
  // inneraux ADD. Points of other ranks keep their contents and get only the flags.
  if (before.rank == OPERATOR) {
    rename(before, std::string(before.name) + " " + word);
    before.inneraux = before.aux;
    before.aux = before.opcode;
    before.opcode = e.opcode;
  }
  // CONDITIONAL alone stands for ?N; ?Y adds YES to it.
  before.flags |= CONDITIONAL;
  if (e.opcode == op::IF_YES) before.flags |= YES;
}

// A user's binding of RUN or BREAK is called like that of any other word.
bool userbound(symtab* symbols, const std::string& word) {
  // After "::" the primitive is wanted, so a binding is not even looked up.
  return !pelmar_op && checkmeaning(symbols, word.c_str());
}

// Carries out one line of the vocabulary by its form. Besides writing points it can change the
// translator's state: RUN may only end stepping, "::" only sets pelmar_op, and BREAK may leave by
// an exception.
void writeentry(point*& pc, symtab* symbols, const wordentry& e, const std::string& word) {
  switch (e.form) {
    case plain:
      writeplain(pc, symbols, e, word);
      break;
    case assigning:
      writeassigning(pc, symbols, e, word);
      break;
    case circle:
      // The hidden operand has to be written before its instruction, since code is postfix and the
      // instruction takes the values that come before it. The cast is exact because the circle
      // lines hold only small whole numbers.
      writeselector(pc, static_cast<int64_t>(e.operand));
      oper(pc, symbols, word.c_str(), e.opcode);
      break;
    case exponent:
      writeexponent(pc, e.operand);
      oper(pc, symbols, word.c_str(), e.opcode);
      break;
    case root:
      // Turns the degree on top into an exponent: for 8 and 3, RECIPROCAL makes 1/3 of the 3 and
      // POWER then raises 8 to it, giving 2. POWER is written only if RECIPROCAL was, as it would
      // otherwise take the degree itself as the exponent.
      if (oper(pc, symbols, word.c_str(), op::RECIPROCAL)) oper(pc, symbols, "", op::POWER);
      break;
    case yieldto:
      // RETURN follows only when YIELDTO itself was written.
      if (oper(pc, symbols, word.c_str(), op::YIELDTO)) oper(pc, symbols, "", op::RETURN);
      break;
    case postfix:
      writepostfix(pc, e, word);
      break;
    case conditional:
      writeconditional(pc, e, word);
      break;
    case run:
      // While stepping is on, RUN is a command to the stepper and leaves no point in the code.
      // With stepping off, or when the user has bound the word, it is translated through oper like
      // other words.
      if (interp.stepping && !userbound(symbols, word))
        interp.stepping = 0;
      else
        oper(pc, symbols, word.c_str(), e.opcode);
      break;
    case breaking:
      if (userbound(symbols, word)) {
        oper(pc, symbols, word.c_str(), e.opcode);  // always the call: there is no primitive
        break;
      }
      // Stepping is switched off before the throw, as nothing after it runs. The exception passes
      // through keyword, so a caller must expect BREAK not to return.
      interp.stepping = 0;
      throw pelmar_error{0};
    case primitive:
      // Writes nothing and leaves pc alone; the flag acts on the word that comes next, where
      // userbound, for one, reads it.
      pelmar_op = 1;
      break;
  }
}

// It outlives a single call because the scanner delivers the edge word and its MASK separately. It
// is 0 while no edge word is waiting.
uint16_t pendingedge;  // WRAP or REFLECT, waiting for its MASK

}  // namespace

// Looks the word up byte for byte, so case counts: "eX" and "EX" are different texts. Allocates
// nothing; the result points into the constant vocabulary and stays valid for the whole run. An
// empty word matches no stored text and ends at a free slot.
const wordentry* keywordentry(std::string_view word) {
  // Each run of separators in a word of letters is looked up as one blank, and must be of a
  // kind the entry allows. A key longer than every spelling is none.
  char key[longestword];
  size_t n = 0;
  bool quotes = false;
  // Only a word that begins with a letter has its separators folded. In sign words the same
  // characters are the spelling itself: "|" is RESIDUE and must not turn into a blank.
  bool letters = !word.empty() && std::isalpha(static_cast<unsigned char>(word[0]));
  // n counts characters of the key and i characters of the word; they part company at a run of
  // separators, where i passes the whole run while n moves by one.
  for (size_t i = 0; i < word.size(); ++n) {
    // Tested before each write, so the buffer cannot overrun. A key that fills it exactly is still
    // looked up, because the loop ends before the test comes round again.
    if (n == longestword) return nullptr;
    if (letters && separator(word[i], true)) {
      // Quotes and bars are folded like blanks here but remembered, so that FIRST "ELEMENT is
      // looked up as "FIRST ELEMENT" and the decision whether they were allowed can wait until the
      // entry is known.
      for (; i < word.size() && separator(word[i], true); ++i)
        quotes |= word[i] == '"' || word[i] == '|';
      key[n] = ' ';
    } else {
      key[n] = word[i++];
    }
  }
  std::string_view text(key, n);
  for (size_t i = hashof(text) & (slots - 1);; i = (i + 1) & (slots - 1)) {
    const indexslot& s = keywords.table[i];
    // A free slot ends the search: had the text been stored, it would have been placed here at the
    // latest.
    if (!s.length) return nullptr;
    if (std::string_view(keywords.pool.data() + s.text, s.length) != text) continue;
    const wordentry& e = entries[s.entry];
    // A quote or bar in the gap is accepted only for lines marked quoted, so FIRST|ELEMENT is
    // found and LSB|OPEN is not, although both keys are in the index.
    return quotes && e.gap != wordgap::quoted ? nullptr : &e;
  }
}

// True means the word belonged to the vocabulary, not that a point was written: an error reported
// by a writer, RUN while stepping and "::" also return true. The word is copied into a string
// because it comes with a length, while oper takes a terminated one.
bool keyword(point*& pc, symtab* symbols, point*, const char* word, size_t n) {
  const wordentry* e = keywordentry(std::string_view(word, n));
  if (!e) return false;
  writeentry(pc, symbols, *e, std::string(word, n));
  return true;
}

// Looks only at the first letter, so it relies on being called for WRAP and REFLECT alone;
// anything not starting with W counts as REFLECT.
void edgemode(const char* word) { pendingedge = word[0] == 'W' ? op::WRAP : op::REFLECT; }

// Needs edgemode to have run just before, since the aux of the new point comes from the stored
// mode. The point is first written as an ordinary MASK and then given its aux and a name that
// shows the mode.
void edgemask(point*& pc, symtab* symbols) {
  if (oper(pc, symbols, "MASK", op::MASK)) {
    pc[-1].aux = pendingedge;
    rename(pc[-1], pendingedge == op::WRAP ? "WRAP MASK" : "REFLECT MASK");
  }
  // Cleared even when oper returned false, so that a mode is used for one MASK at most.
  pendingedge = 0;
}

void noedgemask() {
  // Forgotten before the report, so the mode is gone even if the report does not return here.
  pendingedge = 0;
  exception(982, nullptr, nullptr);
}

// A view of the constant table in its source order, not a copy; it remains valid for the whole
// run.
std::span<const wordentry> vocabulary() { return entries; }
