// Where mapping storage on huge pages starts to pay: blocks of one size got, written whole (as a
// fresh result is) and given back again and again, through the C allocator and through mappings
// on huge pages, zero-filled as a new block is; and the same as unset storage (getunsetstorage),
// which a fresh result's walk writes whole: there a mapping given back serves the next request.
// Built twice by bench/run.sh, once with every size mapped (PELMAR_MAPPEDSTORAGE=0) and once with
// none. Prints milliseconds per GiB written.
// Usage: storage [GIB PER SIZE]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/storage.h"

namespace {

double now() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Milliseconds per GiB of `rounds` blocks of `bytes` bytes, zero-filled or unset storage.
double perGiB(size_t bytes, int rounds, bool unset) {
  double start = now();
  for (int r = 0; r < rounds; ++r) {
    void* p = unset ? getunsetstorage(bytes) : getstorage(bytes);
    if (!p) std::exit(1);
    std::memset(p, r + 1, bytes);
    putstorage(p, bytes);
  }
  return (now() - start) / (static_cast<double>(bytes) * rounds / (1 << 30));
}

}  // namespace

int main(int argc, char** argv) {
  double gib = argc > 1 ? std::atof(argv[1]) : 2;
  const char* how = MAPPEDSTORAGE == 0 ? "mapped on huge pages" : "C allocator";
  std::printf("%-10s %22s %22s\n", "block", how, "unset storage");
  for (size_t kib : {256, 512, 1024, 2048, 4096, 8192, 16384, 65536, 262144}) {
    size_t bytes = kib << 10;
    int rounds = std::max(3, static_cast<int>(gib * (1 << 30) / static_cast<double>(bytes)));
    std::printf("%7zu KiB %16.1f ms/GiB %16.1f ms/GiB\n", kib, perGiB(bytes, rounds, false),
                perGiB(bytes, rounds, true));
  }
}
