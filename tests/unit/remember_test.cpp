// The bindings written as program text, read back, and the listings of names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/kinds.h"
#include "core/instructions.h"
#include "translator/remember.h"
#include "core/printer.h"
#include "core/symtab.h"
#include "translator/tokens.h"

namespace {

class Remember : public ::testing::Test {
 protected:
  hashtable table = makehashtab();
  symtab* context = makemeaning(table);

  void TearDown() override {
    hashwipe(table);
    release(table);
    release(context);
  }
  symbol* insert(const char* name) {
    char* counted = stringdup(name);
    symbol* s = hashtab(table, counted);
    if (s->name == counted) release(counted);  // the table keeps a hold of its own
    return s;
  }
  // Binds the name to the value that the text translates to.
  void bind(const char* name, std::string text) {
    std::vector<point> code(CODEPOINTS);
    char* rest = text.data();
    ASSERT_EQ(fill(code.data(), context, nullptr, nullptr, &rest, 0), 2);
    symbol* s = insert(name);
    *s->meaning = code[0];  // the binding takes over the literal's holds
  }
  // The name n<i>, with the suffix.
  static std::string numbered(int i, const char* suffix = "") {
    std::string name = "n";
    name += std::to_string(i);
    name += suffix;
    return name;
  }
  // A table and context of their own, for reading the written text back.
  struct reader {
    hashtable table = makehashtab();
    symtab* context = makemeaning(table);
    ~reader() {
      hashwipe(table);
      release(table);
      release(context);
    }
  };
  std::string written(symtab* from) {
    FILE* f = std::tmpfile();
    remember(f, from);
    std::rewind(f);
    std::string text;
    for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
    std::fclose(f);
    return text;
  }
};

TEST_F(Remember, BindingLines) {
  bind("abc", "5 .");
  EXPECT_EQ(written(context), " 5 @\x02" "abc\x03 SET\n.\n.\n");
  hashtable empty = makesmallhashtab();
  symtab* alone = makemeaning(empty);
  EXPECT_EQ(written(alone), ".\n");
  release(empty);
  release(alone);
}

TEST_F(Remember, NamesWithoutValueAreLeftOut) {
  insert(("unset"));
  EXPECT_EQ(written(context), ".\n");
}

TEST_F(Remember, SentencesHoldAtMost257Bindings) {
  for (int n : {257, 258}) {
    SCOPED_TRACE(n);
    hashwipe(table);
    for (int i = 0; i < n; ++i) bind(numbered(i).c_str(), "1 .");
    std::string text = written(context);
    size_t lines = 0, ends = 0, pos = 0;
    for (size_t at; (at = text.find('\n', pos)) != std::string::npos; pos = at + 1) {
      ++lines;
      if (text.compare(pos, at - pos, ".") == 0) {
        ++ends;
        EXPECT_LE(lines - ends, 257u * ends);
      }
    }
    EXPECT_EQ(lines - ends, static_cast<size_t>(n));
    EXPECT_EQ(text.substr(text.size() - 2), ".\n");
  }
}

// A name holding the closing byte has no quoted form: its characters are spelled as a string
// and made into the address with AT.
TEST_F(Remember, UnquotableNamesAreSpelledForAt) {
  bind("x\x03y", "5 .");
  EXPECT_EQ(written(context), " 5 'x\x03y' AT SET\n.\n.\n");
  hashwipe(table);
  bind("\x03", "( 1 2 ) .");
  EXPECT_EQ(written(context), " ( 1 2 ) ( '\x03' ) AT SET\n.\n.\n");
}

// Bindings spelled for AT take four points each: every sentence still fits a code buffer and
// every binding is read back.
TEST_F(Remember, SentencesOfSpelledNamesFitACodeBuffer) {
  constexpr int N = 600;
  for (int i = 0; i < N; ++i) bind(numbered(i, "\x03").c_str(), "1 .");
  bind("plain", "2 .");
  std::string text = written(context);
  reader fresh;
  std::vector<point> code(CODEPOINTS);
  char* rest = text.data();
  int ats = 0, sets = 0;
  while (*rest) {
    int64_t n = fill(code.data(), fresh.context, nullptr, nullptr, &rest, 0);
    ASSERT_GT(n, 0);
    for (int64_t i = 0; i < n; ++i) {
      if (code[i].rank != OPERATOR) continue;
      ats += code[i].opcode == op::AT;
      sets += code[i].opcode == op::SET;
    }
    cleanup(code.data());
  }
  EXPECT_EQ(ats, N);
  EXPECT_EQ(sets, N + 1);
}

// What remember writes translates back to the same values under the same names.
TEST_F(Remember, ReadsBack) {
  bind("plain", "( 1 ( 2 'it''s' ) 3.5 ) .");
  bind("a b", "'x' .");
  bind("ADD", "#PI .");
  bind("_1", "7 .");
  std::string text = written(context);
  reader fresh;
  std::vector<point> code(CODEPOINTS);
  char* rest = text.data();
  int64_t n = fill(code.data(), fresh.context, nullptr, nullptr, &rest, 0);
  ASSERT_EQ(n, 13);  // four bindings of three points, END
  std::vector<std::string> names;
  for (int i = 0; i < 12; i += 3) {
    EXPECT_GE(code[i].rank, 0);
    EXPECT_EQ(code[i + 1].rank, ADDRESS);
    EXPECT_EQ(code[i + 1].scope, namescope::SGIG);
    names.emplace_back(code[i + 1].name);
    symbol* original = checkhash(table, code[i + 1].name);
    ASSERT_NE(original, nullptr);
    EXPECT_EQ(code[i].flags, original->meaning->flags);
    EXPECT_EQ(code[i].elements, original->meaning->elements);
    EXPECT_EQ(code[i].rank, original->meaning->rank);
    EXPECT_EQ(code[i + 2].rank, OPERATOR);
    EXPECT_EQ(code[i + 2].opcode, op::SET);
  }
  EXPECT_EQ(names.size(), 4u);
  cleanup(code.data());
}

TEST_F(Remember, ListsNamesByFirstByte) {
  insert(("_one"));
  insert(("_two"));
  insert(("three"));
  point listing{};
  listing.rank = 1;
  listing.flags = ISVECTOR | ISEMPTY;
  int64_t none = 0;
  listing.shape_pointer = newshape(&none, 1);
  point* top = &listing;
  list_symbols(&top, context, '_');
  EXPECT_EQ(listing.elements, 2u);
  EXPECT_EQ(listing.shape_pointer[0].integer, 2);
  EXPECT_EQ(listing.flags, ISVECTOR | STRUCTURED);
  EXPECT_EQ(listing.depth, 2);
  std::vector<std::string> got;
  for (uint32_t i = 0; i < 2; ++i) {
    const point& name = *listing.data_pointer[i].subarray;
    EXPECT_EQ(name.flags, ISVECTOR | HASASCII);
    std::string s;
    for (uint32_t k = 0; k < name.elements; ++k) s += static_cast<char>(name.data_pointer[k].ascii);
    got.push_back(s);
  }
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"_one", "_two"}));
  list_symbols(&top, context, 'q');
  EXPECT_EQ(listing.elements, 2u);
  dropvalue(&listing);
}

}  // namespace
