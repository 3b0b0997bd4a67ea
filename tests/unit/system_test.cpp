/*
 * Checks the texts the program gives about itself: the version banner, the build description and
 * the table of sizes and number limits. The first two come back as allocated strings, which a
 * helper copies and frees. The banner's head and the size table are compared exactly, while the
 * build description varies with the machine and is checked for its shape alone.
 */
#include "core/reports.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <string>

namespace {

// Takes over the malloc'd text, so the pointer must not be used after the call.
std::string taken(char* text) {
  std::string s = text;
  std::free(text);
  return s;
}

// "host.domain.top at hh:mm.ss dd/mm/yy with\n compiler...": a name of three or more parts
// without blanks, the build's time and date, then one line naming the compiler. Read by hand:
// the regular expressions library alone took most of a minute to compile here.
bool describesbuild(const std::string& text) {
  const size_t at = text.find(" at ");
  if (at == std::string::npos) return false;
  const std::string host = text.substr(0, at);
  // The search starts at 1 to pass over a leading dot and stops short of a trailing one. "a.b.c"
  // has dots at 1 and 3, far enough apart for a middle part; "a..c" has them at 1 and 2 and is
  // refused.
  const size_t first = host.find('.', 1), last = host.rfind('.', host.size() - 2);
  if (host.find(' ') != std::string::npos || first == std::string::npos ||
      last == std::string::npos || last < first + 2)
    return false;
  // A 9 stands for any digit and every other character for itself.
  const std::string shape = " at 99:99.99 99/99/99 with\n ";
  const std::string rest = text.substr(at);
  // At least one character must follow the shape, which also keeps every index below within the
  // text.
  if (rest.size() <= shape.size()) return false;
  for (size_t i = 0; i < shape.size(); ++i)
    if (shape[i] == '9' ? !std::isdigit(static_cast<unsigned char>(rest[i])) : rest[i] != shape[i])
      return false;
  return rest[shape.size()] != ' ' && rest.find('\n', shape.size()) == std::string::npos;
}

TEST(System, Banner) {
  std::string banner = taken(version());
  const std::string head = "\n\n-- Pelmar 0.8 version n0.0 smp0.7 [build 4] 64-bit --\n\n";
  // Stops the test on a short banner, where substr would throw or the notice line would be empty.
  ASSERT_GT(banner.size(), head.size() + 2);
  EXPECT_EQ(banner.substr(0, head.size()), head);
  std::string notice = banner.substr(head.size());
  EXPECT_EQ(notice.find('\n'), notice.size() - 2);  // one notice line and two line ends
}

TEST(System, BuildDescription) {
  std::string text = taken(system_architecture());
  EXPECT_TRUE(describesbuild(text)) << text;
  EXPECT_TRUE(describesbuild("a.b.c at 12:00.00 01/01/26 with\n g++ 12"));
  // One fault each: too few host parts, an empty part, a one-digit hour, a second blank, a
  // trailing line end, and no compiler name.
  for (const char* wrong : {"pelmar at 12:00.00 01/01/26 with\n g++", "a..c at 12:00.00 01/01/26 with\n g++",
                            "a.b.c at 1:00.00 01/01/26 with\n g++", "a.b.c at 12:00.00 01/01/26 with\n  g++",
                            "a.b.c at 12:00.00 01/01/26 with\n g++\n", "a.b.c at 12:00.00 01/01/26 with\n "})
    EXPECT_FALSE(describesbuild(wrong)) << wrong;
}

TEST(System, Internals) {
  testing::internal::CaptureStdout();
  internals();
  std::fflush(stdout);
  // The sizes are those of a platform with 8-byte longs and pointers. An octonion counts 8 bytes
  // in the structure but 64 by itself, as eight reals would not fit in a 40-byte element. The
  // greatest integers are 2^63 - 1 and 2^53 - 1.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Structure sizes:\n\n"
            "\t data element (common size): 40\n"
            "\t ascii: 1\n"
            "\t unicode: 2\n"
            "\t integer: 8\n"
            "\t real: 8\n"
            "\t complex: 16\n"
            "\t quaternion: 32\n"
            "\t octonion: 8\n"
            "\t file: 24\n"
            "\t continuation: 40\n"
            "\t subarray: 8\n"
            "\t filler: 24\n"
            "\nIndividual element sizes (precisions):\n\n"
            "\t character: 1\n"
            "\t integer: 8\n"
            "\t real: 8\n"
            "\t complex: 16\n"
            "\t quaternion: 32\n"
            "\t octonion: 64\n"
            "\n"
            "Computer internal integer sizes:\n\n"
            "\t unsigned char: 1\n"
            "\t unsigned short int: 2\n"
            "\t unsigned int: 4\n"
            "\t unsigned long int: 8\n"
            "\n(All sizes are in bytes.)\n"
            "\n"
            "Computer implementation precision data:\n\n"
            "\tGreatest INTEGER value = 9223372036854775807\n\n"
            "\tGreatest integer REAL value = 9007199254740991\n"
            "\tREAL value precision = 1e-15\n"
            "\t\tprecision in decimal numbers = 15.59 digits\n"
            "\t\teps = 1.11022e-16\n"
            "\t\tomega = 1.79769e+308\n"
            "\n\n");
}

}  // namespace
