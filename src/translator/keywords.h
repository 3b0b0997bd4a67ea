// The vocabulary: every keyword, synonym and glyph word, and the points each one writes.
//
// How the scanner must use it (the rules in fill.l):
//  - A word of letters, digits and "_" followed by a delimiter (any byte but NUL, a letter, a
//    digit and "_"; the delimiter stays in the input) goes to `keyword` first; only when that
//    returns false is it something else (a name). The generic word rule must not swallow the
//    words that need no delimiter: "v" alone is OR ("value" is OR and the name "alue"), and a
//    word that begins with "END", "RANDOMISE" or "RANDOMIZE" is that word and then the rest.
//  - The words of signs and glyph bytes, and the multi-word forms (LSB OPEN, FIRST ELEMENT,
//    EXACT MATCH, NEW LARGE CONTEXT, ...), have their own patterns in the block of rules marked
//    "keywords and glyphs", all calling `keyword`; they come before every other rule.
//  - The words that need no delimiter ("::", "+", "-", "*", "/", "|", "**", "^", "v", "!v",
//    "!~^", "!~v", "RANDOMISE", "RANDOMIZE") are matched whatever follows and call `keyword`.
//    ":", ";", "." and "END" belong to definitions and sentence ends, not to this module.
//  - "WRAP" and "REFLECT" (with a delimiter) call `edgemode` and enter MASKMODE; there a blank
//    is skipped, "MASK" with a delimiter calls `edgemask` and anything else but a line feed calls
//    `noedgemask`; both return to INITIAL. `keyword` does not know these two words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/refderef.h"

struct symtab;

// Writes the points of the keyword or glyph `word` (length n) at pc and advances pc; false when
// the word is not a keyword. The separators inside a multi-word form are part of `word`.
bool keyword(point*& pc, symtab* symbols, point* quads, const char* word, size_t n);

// "WRAP" or "REFLECT": the edge mode of the MASK that must follow.
void edgemode(const char* word);
// "MASK" after "WRAP" or "REFLECT": MASK with that edge mode.
void edgemask(point*& pc, symtab* symbols);
// Anything else after "WRAP" or "REFLECT": reports 982 and forgets the edge mode.
void noedgemask();

// What a spelling does beyond writing its instruction through `oper`.
enum class wordform : uint8_t {
  plain,        // the instruction, its aux and its definition mark
  assigning,    // ASSIGN and SET: GLOBALCHANGE when the assigned name was left unresolved
  circle,       // a hidden selector, then CIRCULAR
  exponent,     // a hidden exponent, then POWER
  root,         // RECIPROCAL, then POWER
  yieldto,      // YIELDTO, then RETURN
  postfix,      // rewrites the OPERATOR point before it into the modifier
  conditional,  // ?Y and ?N
  run,          // RUN: ends stepping instead, while the stepper is active
  breaking,     // BREAK: ends stepping and abandons the translation
  primitive,    // "::": the next word is the primitive
};

// How the parts of a multi-word spelling (a blank in the spelling) may be separated.
enum class wordgap : uint8_t {
  none,      // the spelling has no parts
  required,  // one or more blanks, tabs, line feeds and carriage returns
  optional,  // the same, or nothing
  quoted,    // one or more of those, double quotes and "|"
};

// One line of the vocabulary: the spellings of one instruction variant.
struct wordentry {
  const char* words[7];  // ends at the first null
  uint16_t opcode;
  uint16_t aux = 0;
  uint32_t mark = 0;     // ORed into the definition being translated
  wordform form = wordform::plain;
  double operand = 0;    // the hidden selector or exponent
  wordgap gap = wordgap::none;
};

std::span<const wordentry> vocabulary();

// The line of the vocabulary a word matched by the scanner spells, separators and all; none when
// it is no keyword.
const wordentry* keywordentry(std::string_view word);
