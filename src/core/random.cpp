#include "core/random.h"

#include <unistd.h>

#include <chrono>

namespace {

constexpr int64_t modulus = 2147483647;  // 2^31 - 1
constexpr int64_t multiplier = 48271;
// Schrage's decomposition of the modulus, modulus = multiplier * quotient + remainder, keeps
// every intermediate product within 64 bits.
constexpr int64_t quotient = 44488;
constexpr int64_t remainder = 3399;
constexpr uint32_t slotoffset = 22925;

// The calendar time in microseconds, with the process id folded in. Processes started together
// can read the very same microsecond (a virtualised clock shows it about one time in ten for four
// processes begun at once), and they must still draw apart; seeds taken moments apart in one
// process stay far enough apart that their first draws differ widely.
int64_t clockseed() {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  auto micro =
      static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
  // An odd multiplier spreads neighbouring process ids over the whole range of the seed.
  uint64_t process = static_cast<uint64_t>(getpid()) * 0x9E3779B97F4A7C15ull;
  return static_cast<int64_t>((micro ^ process) % modulus);
}

}  // namespace


int64_t PRNGS(int64_t* state) {
  int64_t hi = *state / quotient;
  int64_t lo = *state - hi * quotient;
  int64_t t = multiplier * lo - remainder * hi;
  if (t <= 0) t += modulus;
  *state = t;
  return t;
}

void SEED_PRNGS(uint32_t slot, int64_t* state, int64_t seed) {
  int64_t s;
  if (seed > 0)
    s = seed % modulus;
  else if (seed < 0)
    s = clockseed();
  else
    s = defaultseed;
  s += static_cast<uint32_t>(slotoffset * slot);
  // A multiple of the modulus is the generator's fixed point: every draw would repeat it.
  if (s % modulus == 0) s += 1;
  *state = s;
}
