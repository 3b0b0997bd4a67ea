// Vector constants and strings built element by element: how their data blocks grow.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "core/kinds.h"
#include "translator/constants.h"
#include "translator/literals.h"
#include "translation.h"

namespace {

constexpr uint32_t N = 100000;

// How many sizes the data block of p takes while n elements are added to it one by one.
int blocksizes(point& p, const std::function<void(point&, uint32_t)>& add) {
  int sizes = 0;
  int64_t size = -1;
  for (uint32_t i = 0; i < N; ++i) {
    add(p, i);
    if (blocksize(p.data_pointer) != size) {
      ++sizes;
      size = blocksize(p.data_pointer);
    }
  }
  return sizes;
}

constexpr int64_t exactly(uint32_t n) { return static_cast<int64_t>(n) * sizeof(dataelement); }

// A full block doubles: a literal of N elements is moved about log2(N) times, not N times,
// and the finished value's block holds just its elements.
TEST(LiteralGrowth, StringsDoubleAndFitWhenDone) {
  point s = openstring();
  EXPECT_LE(blocksizes(s, [](point& p, uint32_t i) {
              appendcharacter(p, static_cast<unsigned char>('a' + i % 26), CHARACTERS);
            }),
            20);
  endstring(s);
  EXPECT_EQ(s.elements, N);
  EXPECT_EQ(s.shape_pointer[0].integer, N);
  EXPECT_EQ(blocksize(s.data_pointer), exactly(N));
  EXPECT_EQ(s.data_pointer[N - 1].ascii, 'a' + (N - 1) % 26);
  dropvalue(&s);
}

TEST(LiteralGrowth, VectorConstantsDoubleAndFitWhenDone) {
  point v = openlevel(ISVECTOR);
  EXPECT_LE(blocksizes(v, [](point& p, uint32_t i) {
              std::string digits = std::to_string(i);
              numberelement(&p, digits.data(), integervalue);
            }),
            20);
  closevector(&v);
  EXPECT_EQ(v.elements, N);
  EXPECT_EQ(blocksize(v.data_pointer), exactly(N));
  EXPECT_EQ(v.data_pointer[N - 1].kind, INTEGER);
  EXPECT_EQ(v.data_pointer[N - 1].integer, N - 1);
  dropvalue(&v);
}

// The translator builds its constants so: a long one and the strings inside it come out whole.
class LongConstants : public Translation {};

TEST_F(LongConstants, TranslateWhole) {
  std::string text = "(";
  for (uint32_t i = 0; i < N; ++i) {
    text += ' ';
    text += std::to_string(i);
  }
  text += " 'abc' ) " + std::string("'") + std::string(N, 'x') + "' .";
  ASSERT_EQ(sentence(text), 3);
  const point& v = code[0];
  EXPECT_EQ(v.elements, N + 1);
  EXPECT_EQ(blocksize(v.data_pointer), exactly(N + 1));
  EXPECT_EQ(v.data_pointer[N - 1].integer, N - 1);
  ASSERT_EQ(v.data_pointer[N].kind, SUBARRAY);
  const point& nested = *v.data_pointer[N].subarray;
  EXPECT_EQ(nested.elements, 3u);
  EXPECT_EQ(blocksize(nested.data_pointer), exactly(3));
  const point& s = code[1];
  EXPECT_EQ(s.elements, N);
  EXPECT_EQ(blocksize(s.data_pointer), exactly(N));
}

}  // namespace
