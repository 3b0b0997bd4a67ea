// Fresh results on storage that held something else: the block of elements the result will take
// is given back full of a pattern first, so that any byte of a cell the walk leaves unwritten
// shows, serially and with worker threads.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/storage.h"
#include "dyadiccall.h"

namespace {

using namespace structuretest;

// Gives back a block of n elements full of a pattern; the next block of n elements may be made
// on its storage. Its address.
const void* poison(uint32_t n) {
  dataelement* d = newunsetdata(n);
  std::memset(static_cast<void*>(d), 0xA5, n * sizeof(dataelement));
  const void* at = d;
  release(d);
  return at;
}

// "" when every byte of each integer or real cell outside its kind, form, attributes and value
// is zero, as in a zero-filled block; else the first cell where one is not.
std::string unusedbytes(const point& p) {
  for (uint32_t i = 0; i < p.elements; ++i) {
    const dataelement& e = p.data_pointer[i];
    if (e.kind != INTEGER && e.kind != REAL) return "cell " + std::to_string(i) + " kind";
    if (e.name || e.slot2 || e.slot3) return "cell " + std::to_string(i) + " " + element(e);
  }
  return "";
}

point realvector(uint32_t n) {
  std::vector<double> v(n);
  for (uint32_t i = 0; i < n; ++i) v[i] = i + 0.25;
  return reals(v);
}

class FreshResults : public ParallelDyadic {};

TEST_P(FreshResults, CellsOnReusedStorageAreWrittenWhole) {
  if (GetParam() > 1) start();
  struct work {
    const char* name;
    std::function<void(point)> run;  // leaves the result on the top
  };
  std::vector<work> works = {
      {"ADD", [&](point v) { ASSERT_EQ(call(op::ADD, v, scalar(real(2.5))), 0); }},
      {"CIRCULAR", [&](point v) { ASSERT_EQ(call(op::CIRCULAR, v, scalar(integer(1))), 0); }},
      {"FLOOR",
       [&](point v) {
         put(v);
         instruction.opcode = op::FLOOR;
         monadicof(op::FLOOR)(top, &instruction, quads, 0);
       }},
  };
  // Small blocks come from the C allocator, large ones from mappings given back.
  for (uint32_t n : {64u, static_cast<uint32_t>((size_t{5} << 20) / sizeof(dataelement))}) {
    for (const work& w : works) {
      SCOPED_TRACE(std::string(w.name) + " of " + std::to_string(n));
      point operand = realvector(n);
      referencepoint(&operand);  // held twice, as a variable's value: the result is fresh
      const void* given = poison(n);
      w.run(operand);
      if (processors > 1) wait_for_coprocessors();
      if (MAPPEDSTORAGE != SIZE_MAX && n * sizeof(dataelement) >= MAPPEDSTORAGE) {
        EXPECT_EQ(top->data_pointer, given) << "the result did not take the storage given back";
      }
      EXPECT_EQ(unusedbytes(*top), "");
      point result = take();
      dereferencepoint(&result);
      dereferencepoint(&operand);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Slots, FreshResults, ::testing::Values(1u, 4u));

}  // namespace
