// Fresh results on storage that held something else: the block of elements the result will take
// is given back full of a pattern first, so that any byte of a cell the walk leaves unwritten
// shows, serially and with worker threads: the scalar frames' results, the structural
// instructions' copies and made results, and the results of a function's runs.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/reshape.h"
#include "core/storage.h"
#include "dyadiccall.h"
#include "environment.h"
#include "machine/instructionset.h"
#include "numbercases.h"
#include "sentences.h"
#include "translator/tokens.h"

namespace {

using namespace structuretest;

// Gives back a block of n elements full of a pattern; the next block of n elements may be made
// on its storage. Its address.
const void* poisonbytes(size_t bytes) {
  void* d = newunsetblock(bytes);
  std::memset(d, 0xA5, bytes);
  const void* at = d;
  release(d);
  return at;
}
const void* poison(uint32_t n) { return poisonbytes(n * sizeof(dataelement)); }

// The long length: 5 MiB of cells, whose block is a mapping given back where the build takes
// such mappings; under a sanitizer, which watches the workers' slices rather than the storage
// under them (AddressSanitizer's build takes no mapping at all), a length whose every result
// here is sliced at 4 slots (a quarter of it past 4,004 elements).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr uint32_t LongLength = 16384;
#else
constexpr uint32_t LongLength = (size_t{5} << 20) / sizeof(dataelement);
#endif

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
         monadicof(op::FLOOR)(top, &instruction, quads, calledby::machine);
       }},
  };
  // Small blocks come from the C allocator, large ones from mappings given back.
  for (uint32_t n : {64u, LongLength}) {
    for (const work& w : works) {
      SCOPED_TRACE(std::string(w.name) + " of " + std::to_string(n));
      point operand = realvector(n);
      holdvalue(&operand);  // held twice, as a variable's value: the result is fresh
      const void* given = poison(n);
      w.run(operand);
      if (interp.processors > 1) wait_for_coprocessors();
      if (MAPPEDSTORAGE != SIZE_MAX && n * sizeof(dataelement) >= MAPPEDSTORAGE) {
        EXPECT_EQ(top->data_pointer, given) << "the result did not take the storage given back";
      }
      EXPECT_EQ(unusedbytes(*top), "");
      point result = take();
      dropvalue(&result);
      dropvalue(&operand);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Serial, FreshResults, ::testing::Values(1u));
INSTANTIATE_TEST_SUITE_P(Slots, FreshResults, ::testing::Values(4u));

}  // namespace

namespace {

using namespace structuretest;

// The structural instructions, run through the machine on the fixture's stack.
class FreshStructural : public ParallelDyadic {
 protected:
  void SetUp() override {
    ParallelDyadic::SetUp();
    installfolders();
  }
  // Pushes the operands and runs the instruction; the result is left on the top.
  void runon(uint16_t opcode, uint16_t aux, std::vector<point> operands) {
    point* base = &stack[1];
    point* at = base - 1;
    for (point& p : operands) *++at = p;
    point code[2] = {operatorpoint(opcode, aux), point{}};
    activation caller{};  // the instruction runs as a call's body would, one level down
    caller.quads = quads;
    activation called = calledrun(code, nullptr, caller);
    top = runcalled(called, nullptr, nullptr, base, at);
    if (interp.processors > 1) wait_for_coprocessors();
  }
};

point realsof(uint32_t n, std::vector<int64_t> extents = {}) {
  std::vector<double> v(n);
  for (uint32_t i = 0; i < n; ++i) v[i] = i + 0.25;
  return reals(v, extents);
}

// A vector of n cells of every plain kind in turn, named cells among them (arrays do not count
// the names of their cells: the name is a static one), or, nested, with boxes among them.
const char label[] = "label";
dataelement cellof(uint32_t i, bool nested) {
  switch (i % 4) {
    case 0: return real(i + 0.5);
    case 1: {
      dataelement e = integer(i);
      e.attributes = NAMED;
      e.name = const_cast<char*>(label);
      return e;
    }
    case 2: return nested ? sub(realsof(3)) : character(static_cast<char>('a' + i % 26));
    default: return quaternion(i, 1, 2, 3);
  }
}
point mixed(uint32_t n, bool nested, std::vector<int64_t> extents = {}) {
  std::vector<dataelement> es;
  for (uint32_t i = 0; i < n; ++i) es.push_back(cellof(i, nested));
  return array(es, extents);
}

// A cell as a copy holds it: the cell whole, without its name.
dataelement copyof(const dataelement& e) { return unnamed(e); }

// "" when the result's cells are, byte for byte, the expected cells (a box compared by what it
// holds, every other byte of its cell zero); else the first cell where they differ.
std::string differences(const point& got, const std::vector<dataelement>& want) {
  if (got.elements != want.size()) return "elements " + std::to_string(got.elements);
  for (uint32_t i = 0; i < got.elements; ++i) {
    const dataelement &g = got.data_pointer[i], &w = want[i];
    bool same = g.kind == SUBARRAY && w.kind == SUBARRAY
                    ? g.form == w.form && g.attributes == w.attributes && !g.name && !g.slot2 &&
                          !g.slot3 && describe(*g.subarray) == describe(*w.subarray)
                    : std::memcmp(&g, &w, sizeof g) == 0;
    if (!same) return "cell " + std::to_string(i) + " " + element(g) + " for " + element(w);
  }
  return "";
}

TEST_P(FreshStructural, CellsOnReusedStorageAreWrittenWhole) {
  if (GetParam() > 1) start();
  struct work {
    const char* name;
    uint16_t opcode, aux;
    // The operands for n cells (the data held twice, as a variable's), and the cells of the
    // result, as indices into the data's cells; its size is the result's.
    std::function<std::vector<point>(point data, uint32_t n)> operands;
    std::function<std::vector<uint32_t>(uint32_t n)> picks;
    bool matrix = false;  // the data of n / 4 rows of 4
  };
  auto seq = [](uint32_t n, auto f) {
    std::vector<uint32_t> v;
    for (uint32_t i = 0; i < n; ++i)
      if (int64_t j = f(i); j >= 0) v.push_back(static_cast<uint32_t>(j));
    return v;
  };
  auto alone = [](point d, uint32_t) { return std::vector<point>{d}; };
  auto mask = [](uint32_t n, std::vector<int64_t> m) {
    std::vector<int64_t> v(n);
    for (uint32_t i = 0; i < n; ++i) v[i] = m[i % m.size()];
    return integers(v);
  };
  std::vector<work> works = {
      {"REVERSE", op::REVERSE, 0, alone, [&](uint32_t n) { return seq(n, [n](uint32_t i) { return n - 1 - i; }); }},
      {"MIRROR", op::MIRROR, 0, alone, [&](uint32_t n) { return seq(n, [n](uint32_t i) { return n - 1 - i; }); }},
      // Rows of 4, the first axis fastest in storage: the new order walks the old last axis fastest.
      {"TRANSPOSE", op::TRANSPOSE, 0, alone,
       [&](uint32_t n) { return seq(n, [n](uint32_t i) { return i / 4 + i % 4 * (n / 4); }); }, true},
      {"CATENATE", op::CATENATE, 0,
       [](point d, uint32_t) {
         holdvalue(&d);
         return std::vector<point>{d, d};
       },
       [&](uint32_t n) { return seq(2 * n, [n](uint32_t i) { return i % n; }); }},
      {"FIRST of a matrix", op::FIRST, 0, alone,
       [&](uint32_t n) { return seq(n / 4, [](uint32_t i) { return i; }); }, true},
      {"REST", op::REST, 0, alone, [&](uint32_t n) { return seq(n - 1, [](uint32_t i) { return i + 1; }); }},
      {"COMPRESS", op::COMPRESS, 0,
       [&](point d, uint32_t n) { return std::vector<point>{d, mask(n, {0, 1, 1})}; },
       [&](uint32_t n) { return seq(n, [](uint32_t i) { return i % 3 ? int64_t{i} : -1; }); }},
      {"COMPRESS along the last axis", op::COMPRESSLASTAXIS, 0,
       [&](point d, uint32_t) { return std::vector<point>{d, mask(4, {1, 0, 1, 1})}; },
       [&](uint32_t n) { return seq(n, [n](uint32_t i) { return i / (n / 4) == 1 ? -1 : int64_t{i}; }); },
       true},
      {"REPLICATE", op::REPLICATE, 0,
       [](point d, uint32_t) { return std::vector<point>{d, scalar(integer(2))}; },
       [&](uint32_t n) { return seq(2 * n, [n](uint32_t i) { return i % n; }); }},
      {"RESHAPE shorter", op::RESHAPE, 0,
       [](point d, uint32_t n) { return std::vector<point>{d, integers({n / 2})}; },
       [&](uint32_t n) { return seq(n / 2, [](uint32_t i) { return i; }); }},
  };
  // Small blocks come from the C allocator, large ones from mappings given back.
  for (uint32_t n : {64u, LongLength}) {
    for (bool nested : {false, true}) {
      for (const work& w : works) {
        SCOPED_TRACE(std::string(w.name) + " of " + std::to_string(n) + (nested ? " nested" : ""));
        std::vector<int64_t> extents;
        if (w.matrix) extents = {n / 4, 4};
        point data = mixed(n, nested, extents);
        holdvalue(&data);  // held twice, as a variable's value: the result is fresh
        std::vector<uint32_t> picks = w.picks(n);
        std::vector<dataelement> want;
        for (uint32_t j : picks) want.push_back(copyof(data.data_pointer[j]));
        const void* given = poison(static_cast<uint32_t>(picks.size()));
        runon(w.opcode, w.aux, w.operands(data, n));
        if (!nested && MAPPEDSTORAGE != SIZE_MAX && picks.size() * sizeof(dataelement) >= MAPPEDSTORAGE) {
          EXPECT_EQ(top->data_pointer, given) << "the result did not take the storage given back";
        }
        EXPECT_EQ(differences(*top, want), "");
        point result = take();
        dropvalue(&result);
        dropvalue(&data);
      }
    }
  }
}

// Results made whole by their own rule: INTERVAL (posted to the workers when they run), DEAL, the
// character conversion and ENLIST.
TEST_P(FreshStructural, MadeResultsOnReusedStorageAreWrittenWhole) {
  if (GetParam() > 1) start();
  for (uint32_t n : {64u, LongLength}) {
    SCOPED_TRACE(n);
    // A result's block of so many bytes; the elements read in either layout.
    auto expectwhole = [&](const char* what, const void* given, size_t bytes, auto check) {
      SCOPED_TRACE(what);
      if (MAPPEDSTORAGE != SIZE_MAX && bytes >= MAPPEDSTORAGE) {
        EXPECT_EQ(top->data_pointer, given) << "the result did not take the storage given back";
      }
      ASSERT_EQ(top->elements, n);
      for (uint32_t i = 0; i < n; ++i) {
        const dataelement e = cellvalue(*top, i);
        ASSERT_TRUE(check(e, i) && !e.attributes && !e.name && !e.slot2 && !e.slot3)
            << "cell " << i << " " << element(e);
      }
      point result = take();
      dropvalue(&result);
    };
    // INTERVAL's integers are packed.
    const void* given = poisonbytes(packedbytes(INTEGER, n));
    runon(op::INTERVAL, 0, {scalar(integer(n))});
    ASSERT_TRUE(ispacked(*top));
    expectwhole("INTERVAL", given, packedbytes(INTEGER, n), [](const dataelement& e, uint32_t i) {
      return e.kind == INTEGER && e.form == CARTESIAN && e.integer == i + 1;
    });
    given = poison(n);
    runon(op::DEAL, 0, {scalar(integer(n)), scalar(integer(n))});
    std::vector<bool> seen(n + 1);
    expectwhole("DEAL", given, cellbytes(n), [&](const dataelement& e, uint32_t) {
      bool fresh = e.kind == INTEGER && e.form == NUMBER && e.integer >= 1 && e.integer <= n &&
                   !seen[e.integer];
      if (fresh) seen[e.integer] = true;
      return fresh;
    });
    std::vector<dataelement> cs;
    for (uint32_t i = 0; i < n; ++i) cs.push_back(character(static_cast<char>('a' + i % 26)));
    point chars = array(cs);
    holdvalue(&chars);
    given = poison(n);
    runon(op::DEASCII, 0, {chars});
    expectwhole("DEASCII", given, cellbytes(n), [](const dataelement& e, uint32_t i) {
      return e.kind == INTEGER && e.form == NUMBER && e.integer == 'a' + i % 26;
    });
    dropvalue(&chars);
    given = poison(n);
    runon(op::ENLIST, 0, {array({sub(realsof(n / 2)), sub(realsof(n - n / 2))})});
    expectwhole("ENLIST", given, cellbytes(n), [n](const dataelement& e, uint32_t i) {
      return e.kind == REAL && e.form == NUMBER && e.real == (i < n / 2 ? i : i - n / 2) + 0.25;
    });
  }
}

INSTANTIATE_TEST_SUITE_P(Serial, FreshStructural, ::testing::Values(1u));
INSTANTIATE_TEST_SUITE_P(Slots, FreshStructural, ::testing::Values(4u));

// A value whose cells hold no block goes without a look at them: cells no walk could read
// (kind 0 refuses) are released with their block. Values of every kind mixed into large blocks
// and copied by the structural instructions are released each hold once (checked by the leak
// check of the sanitizer build).
TEST_F(FreshStructural, FlatValuesGoWithoutAWalkAndMixedOnesEachHoldOnce) {
  point flat = realsof(100000);
  std::memset(static_cast<void*>(flat.data_pointer), 0, 100000 * sizeof(dataelement));
  EXPECT_NO_THROW(dropvalue(&flat));
  EXPECT_EQ(flat.data_pointer, nullptr);

  uint32_t n = 20000;
  auto every = [&] {
    std::vector<dataelement> es;
    for (uint32_t i = 0; i < n; ++i) {
      switch (i % 5) {
        case 0: es.push_back(cellof(i, false)); break;
        case 1: es.push_back(cellof(1, false)); break;
        case 2: es.push_back(sub(mixed(5, true))); break;
        case 3: es.push_back(octonion({1, 2, 3, 4, 5, 6, 7, static_cast<double>(i)})); break;
        default: es.push_back(quaternion(i, 0, 0, 1));
      }
    }
    return array(es);
  };
  for (uint16_t opcode : {op::REVERSE, op::REST, op::CATENATE, op::FIRST, op::ENLIST}) {
    SCOPED_TRACE(opcode);
    point data = every();
    holdvalue(&data);
    std::vector<point> operands{data};
    if (opcode == op::CATENATE) {
      holdvalue(&data);
      operands.push_back(data);
    }
    runon(opcode, 0, operands);
    point result = take();
    dropvalue(&result);
    dropvalue(&data);
  }
  std::vector<dataelement> withfiles{cellof(0, false), filelike(), sub(realsof(4)),
                                     octonion({1, 0, 0, 0, 0, 0, 0, 1})};
  for (uint32_t i = 0; i < n; ++i) withfiles.push_back(real(i));
  point files = array(withfiles);
  holdvalue(&files);
  runon(op::CATENATE, 0, {files, realsof(n)});
  point joined = take();
  dropvalue(&joined);
  dropvalue(&files);
}

}  // namespace

namespace {

using namespace structuretest;

// Results that the runs of a function make, one cell per run (EACH and MASK): whole sentences run
// in the interpreter's environment, as the main loop runs them, on the parameter's slots.
using FreshRuns = SentenceRuns;

// The runs' results on a block given back full of a pattern: every byte of every cell is the
// cell's value (a box compared by what it holds, every other byte of its cell zero), for flat
// and nested operands and results.
TEST_P(FreshRuns, CellsOnReusedStorageAreWrittenWhole) {
  struct work {
    const char* name;
    const char* sentence;  // x is 1 to n, y boxes each (i i), z is x plus 0.5
    std::function<dataelement(int64_t i, int64_t n)> cell;  // the cell of index i, from 0
  };
  auto hood = [](int64_t i, int64_t n) {
    std::vector<int64_t> v;
    for (int64_t j = i - 1; j <= i + 1; ++j) v.push_back(j >= 0 && j < n ? j + 1 : 0);
    return v;
  };
  const std::vector<work> works = {
      {"MASK of sums", "x (1 1 1) MONADIC SUM ; MASK",
       [&](int64_t i, int64_t n) {
         std::vector<int64_t> v = hood(i, n);
         return integer(v[0] + v[1] + v[2]);
       }},
      {"MASK of reals", "z (0 1 0) MONADIC SUM ; MASK",
       [](int64_t i, int64_t) { return real(i + 1.5); }},
      {"MASK of neighbourhoods", "x (1 1 1) MONADIC ; MASK",
       [&](int64_t i, int64_t n) { return sub(integers(hood(i, n))); }},
      {"MASK of boxes", "y (1) MONADIC ; MASK",
       [](int64_t i, int64_t) { return sub(array({sub(integers({i + 1, i + 1}))})); }},
      {"EACH", "x MONADIC 2 MULTIPLY ; EACH",
       [](int64_t i, int64_t) { return integer(2 * (i + 1)); }},
      {"EACH of boxes", "y MONADIC 1 CATENATE ; EACH",
       [](int64_t i, int64_t) { return sub(integers({i + 1, i + 1, 1})); }},
  };
  for (uint32_t n : {64u, LongLength}) {
    // The full stop shows the top: 0, above the result.
    ASSERT_EQ(shown(std::to_string(n) + " INTERVAL @x SET x MONADIC 2 RESHAPE ; EACH @y SET "
                  "x 0.5 ADD @z SET 0."), "\n\n 0");
    for (const work& w : works) {
      SCOPED_TRACE(std::string(w.name) + " of " + std::to_string(n));
      std::vector<dataelement> cells;
      for (uint32_t i = 0; i < n; ++i) cells.push_back(w.cell(i, n));
      point want = array(cells);
      point* before = interp.sp;
      const void* given = poison(n);
      ASSERT_EQ(shown(std::string(w.sentence) + " 0."), "\n\n 0");
      ASSERT_EQ(interp.sp, before + 2);
      const point& result = interp.sp[-1];
      if (MAPPEDSTORAGE != SIZE_MAX && n * sizeof(dataelement) >= MAPPEDSTORAGE) {
        EXPECT_EQ(result.data_pointer, given) << "the result did not take the storage given back";
      }
      EXPECT_EQ(differences(result, cells), "");
      shown("CLEAR.");
      dropvalue(&want);
    }
    shown("CLEAR.");
  }
}

// MASK failing part-way through its runs (storage refused, an interrupt, a run's refusal) gives
// up the cells written so far and leaves its operands as they were: the function too, except
// that the interrupt's report discards the top. What the cells held is released (checked by
// the leak check of the sanitizer build).
TEST_P(FreshRuns, MaskFailingPartWayLeavesItsOperands) {
  struct failing {
    const char* name;
    const char* function;
    std::function<void()> arm;
    const char* report;
    bool again;  // the operands left give the result once the failure is gone
  };
  auto refuse = [](int64_t request) {
    return [request] { failstorage(storagethreads::main, request); };
  };
  const std::vector<failing> failings = {
      {"the result's block refused", "MONADIC SUM ;", refuse(1), "27 - out of main storage", true},
      {"a neighbourhood refused", "MONADIC SUM ;", refuse(40), "27 - out of main storage", true},
      {"a box refused", "MONADIC ;", refuse(40), "27 - out of main storage", true},
      {"the next neighbourhood refused", "MONADIC ;", refuse(41), "27 - out of main storage", true},
      {"an interrupt", "MONADIC REVERSE ;", [] { budgetsteps(100); }, "User interrupt", false},
      // Sums past 300 make a vector of 3 that ADD cannot pair with (5 6).
      {"a run refused", "MONADIC SUM 300 GREATER 2 ADD INTERVAL (5 6) ADD ;", {},
       "17 - dyadic function arguments are not conformable", false},
  };
  for (const failing& f : failings) {
    SCOPED_TRACE(f.name);
    shown("300 INTERVAL @x SET. ");
    shown(std::string("x (1 1 1) ") + f.function + " 0.");
    shown("DISCARD.");
    point* before = interp.sp;
    const point data = interp.sp[-2], weights = interp.sp[-1], function = interp.sp[0];
    std::string described = describe(data) + " / " + describe(weights);
    std::string failed = shown("MASK.", f.arm);
    EXPECT_NE(failed.find(f.report), std::string::npos) << failed;
    ASSERT_EQ(interp.sp, before);
    EXPECT_EQ(interp.sp[-2].data_pointer, data.data_pointer);
    EXPECT_EQ(interp.sp[-1].data_pointer, weights.data_pointer);
    EXPECT_EQ(describe(interp.sp[-2]) + " / " + describe(interp.sp[-1]), described);
    if (f.again) {
      EXPECT_EQ(interp.sp->rank, FUNCTION);
      EXPECT_EQ(interp.sp->body, function.body);
      EXPECT_EQ(shown("MASK COUNTSTACK."), "\n\n 1");
    }
    shown("CLEAR.");
  }
}

// EACH interrupted part-way through its runs, of a block and of a verb called through its name
// at every run, gives up the cells written so far and leaves its operand as it was (the report
// discards the top, the function); the verb's body, which each named call held, is whole.
TEST_P(FreshRuns, EachInterruptedPartWayLeavesItsOperand) {
  shown("MONADIC 1 ADD ; VERB @inc SET 300 INTERVAL @x SET.");
  for (const char* function : {"MONADIC 1 ADD ;", "MONADIC inc ;", "MONADIC 0 inc DISCARD inc ;"}) {
    SCOPED_TRACE(function);
    shown(std::string("x ") + function + " 0.");
    shown("DISCARD.");
    point* before = interp.sp;
    const point data = interp.sp[-1];
    std::string failed = shown("EACH.", [] { budgetsteps(100); });
    EXPECT_NE(failed.find("User interrupt"), std::string::npos) << failed;
    ASSERT_EQ(interp.sp, before);
    EXPECT_EQ(interp.sp[-1].data_pointer, data.data_pointer);
    EXPECT_EQ(shown("DISCARD 1 TAKE 3 inc CATENATE."), "\n\n 1 4");
    shown("CLEAR.");
  }
}

INSTANTIATE_TEST_SUITE_P(Serial, FreshRuns, ::testing::Values(1u));
INSTANTIATE_TEST_SUITE_P(Slots, FreshRuns, ::testing::Values(4u));

}  // namespace
