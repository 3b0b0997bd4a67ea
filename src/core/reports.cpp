/*
 * Composes the texts that describe the build and prints a table of storage sizes and number
 * limits. The two text builders pass their pieces to one formatter, which allocates storage to
 * fit, so each call yields a fresh block. The build time is checked at compile time, because its
 * parts are later picked out by position. The internals report goes straight to standard output,
 * and its sizes follow the record layouts through sizeof.
 */
#include "core/reports.h"

#include <cfloat>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "buildinfo.h"
#include "core/exception.h"
#include "core/refderef.h"

namespace {

// A new text of plain storage holding the formatted result.
[[gnu::format(printf, 1, 2)]] char* format(const char* pattern, ...) {
  // The text is formatted twice, first to measure and then to write. A pass uses up its argument
  // list, so the second needs its own copy, taken before the first runs.
  va_list args, again;
  va_start(args, pattern);
  va_copy(again, args);
  int n = std::vsnprintf(nullptr, 0, pattern, args);
  va_end(args);
  // The measured length leaves out the terminating zero, hence the extra byte here and in the
  // second pass.
  char* text = static_cast<char*>(std::malloc(n + 1));
  if (!text) {
    va_end(again);
    exceptionjump(27);
  }
  std::vsnprintf(text, n + 1, pattern, again);
  va_end(again);
  return text;
}

// The build time arrives as "YYYY-MM-DD HH:MM:SS"; the report shows "HH:MM.SS DD/MM/YY".
constexpr const char buildtime[] = PELMAR_BUILD_TIME;
// The size counts the terminating zero: 19 characters and one more make 20. A build time of
// another layout stops the build instead of shifting the offsets used below.
static_assert(sizeof buildtime == 20 && buildtime[4] == '-' && buildtime[7] == '-' &&
              buildtime[10] == ' ' && buildtime[13] == ':' && buildtime[16] == ':');

// The value slots of a data element, after its kind, form, attributes and name.
constexpr int VALUESLOTS = sizeof(dataelement) - offsetof(dataelement, slot1);

}  // namespace

char* version() {
  return format("\n\n-- %s version %s [build %d] %s --\n\n%s\n\n", "Pelmar 0.8", "n0.0 smp0.7", 4,
                "64-bit", "(c) 2024-2025 the Pelmar developers");
}

char* system_architecture() {
  const char* flags = PELMAR_BUILD_FLAGS;
  while (*flags == ' ') ++flags;
  // Each %.2s reads two characters and stops, so the pieces need no terminator: "2024-03-09
  // 14:05:37" shows as "14:05.37 09/03/24".
  return format("%s at %.2s:%.2s.%.2s %.2s/%.2s/%.2s with\n %s %s", PELMAR_PLATFORM, buildtime + 11,
                buildtime + 14, buildtime + 17, buildtime + 8, buildtime + 5, buildtime + 2,
                PELMAR_COMPILER, flags);
}

void internals() {
  std::printf("Structure sizes:\n\n");
  std::printf("\t data element (common size): %d\n", int(sizeof(dataelement)));
  std::printf("\t ascii: %d\n", int(sizeof(dataelement::ascii)));
  std::printf("\t unicode: %d\n", int(sizeof(dataelement::unicode)));
  std::printf("\t integer: %d\n", int(sizeof(dataelement::integer)));
  std::printf("\t real: %d\n", int(sizeof(dataelement::real)));
  std::printf("\t complex: %d\n", int(sizeof(dataelement::complex)));
  std::printf("\t quaternion: %d\n", int(sizeof(dataelement::quaternion)));
  std::printf("\t octonion: %d\n", int(sizeof(dataelement::octonion)));
  std::printf("\t file: %d\n", int(sizeof(dataelement::file)));
  // YIELD keeps its continuation's header in the first point of the block it stores.
  std::printf("\t continuation: %d\n", int(sizeof(point)));
  std::printf("\t subarray: %d\n", int(sizeof(dataelement::subarray)));
  std::printf("\t filler: %d\n", VALUESLOTS);

  std::printf("\nIndividual element sizes (precisions):\n\n");
  std::printf("\t character: %d\n", int(sizeof(dataelement::ascii)));
  std::printf("\t integer: %d\n", int(sizeof(dataelement::integer)));
  std::printf("\t real: %d\n", int(sizeof(dataelement::real)));
  std::printf("\t complex: %d\n", int(sizeof(dataelement::complex)));
  std::printf("\t quaternion: %d\n", int(sizeof(dataelement::quaternion)));
  // An element holds only a pointer to its octonion, so the size printed further up is the
  // pointer's; the eight components take 64 bytes with 8-byte doubles.
  std::printf("\t octonion: %d\n", int(8 * sizeof(double)));
  std::printf("\n");

  std::printf("Computer internal integer sizes:\n\n");
  std::printf("\t unsigned char: %d\n", int(sizeof(unsigned char)));
  std::printf("\t unsigned short int: %d\n", int(sizeof(unsigned short)));
  std::printf("\t unsigned int: %d\n", int(sizeof(unsigned int)));
  std::printf("\t unsigned long int: %ld\n", long(sizeof(unsigned long)));
  std::printf("\n(All sizes are in bytes.)\n");
  std::printf("\n");

  std::printf("Computer implementation precision data:\n\n");
  std::printf("\tGreatest INTEGER value = %ld\n\n", long(INT64_MAX));
  // With a 53-bit mantissa this is 9007199254740991; the shift needs a long of 64 bits.
  std::printf("\tGreatest integer REAL value = %ld\n", (1L << DBL_MANT_DIG) - 1);
  std::printf("\tREAL value precision = %.16lg\n", 1e-15);  // the default comparison tolerance
  std::printf("\t\tprecision in decimal numbers = %lg digits\n", 15.59);
  // Half the gap between 1 and the next double: 2^-53, about 1.11e-16.
  std::printf("\t\teps = %lg\n", DBL_EPSILON / 2);
  std::printf("\t\tomega = %lg\n", DBL_MAX);
  std::printf("\n\n");
}
