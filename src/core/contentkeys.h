// Content keys: a compact text made from a value's kind, shape and elements (and from the points
// of instructions and function bodies), so that equal contents find the same binding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/refderef.h"

// A key under construction: a counted block that grows as the key does.
struct keybuffer {
  char* text;
  size_t capacity;
};

// The key of p as a new counted string owned by the caller. `nesting` is 0 from every caller.
char* TOAddr(point p, int nesting);
// Appends the key of p at `length`, NUL-terminates it and returns the new length. Nested items
// are keyed with nesting + 1. May move the buffer. Keying only reads the value: an integral real
// has the key of the integer and stays a real in its block.
size_t TOAddr1(point p, int nesting, keybuffer& key, size_t length);
// The key of f's result on the n arguments from `args`, the deepest first: their keys, then f's.
// Each argument's ISPROBABLE is cleared and its index noted in `probables`; should storage run
// out, the marks are set again.
char* resultkey(point* args, int n, const point& f, std::vector<int>& probables);

// Room that one number needs: a sign, 16 digits, an exponent with its mark, and the NUL.
constexpr size_t NUMBERROOM = 32;

// Number texts in the digits "@" (0) to "O" (15); each writes a NUL and returns the count before it.
int itox(char* out, int64_t value);      // least significant digit first
int rtox(char* out, double value);       // exponent, ":", sign and fraction digits
int realtox(char* out, double value);    // NaN, infinities, integral values and others
