/*
 * Copies one text, or two joined, into a fresh counted block sized by strlen.
 */
#include "support.h"

#include <cstring>

char* stringdup(const char* text) {
  size_t n = std::strlen(text);
  char* s = static_cast<char*>(newblock(n + 1));
  std::memcpy(s, text, n);
  return s;
}

char* stringcat(const char* a, const char* b) {
  size_t n = std::strlen(a), m = std::strlen(b);
  // "ab" and "cde" take 2 + 3 + 1 = 6 bytes.
  char* s = static_cast<char*>(newblock(n + m + 1));
  std::memcpy(s, a, n);
  std::memcpy(s + n, b, m);
  return s;
}
