// A fixture that translates sentences into a code buffer of its own, under a basic context of
// its own, and releases what each translation wrote.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/symtab.h"
#include "translator/tokens.h"

class Translation : public ::testing::Test {
 protected:
  hashtable table = makehashtab();
  symtab* context = makemeaning(table);
  std::vector<point> code = std::vector<point>(CODEPOINTS);
  int64_t written = 0;
  std::string out, err;  // what the last sentence wrote to standard output and error

  void TearDown() override {
    // A "::" read last holds for the first word of the next translation, one refused at the end
    // included: no case leaves it to the next.
    pelmar_op = 0;
    release();
    hashwipe(table);
    ::release(table);
    ::release(context);
  }
  void release() {
    if (written) cleanup(code.data());
    written = 0;
  }
  // Translates one sentence of the text; returns the text pointer handed back.
  char* text(std::string& source, int32_t mode = 0) {
    release();
    char* rest = source.data();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    written = fill(code.data(), context, nullptr, nullptr, &rest, mode);
    std::fflush(stdout);
    out = testing::internal::GetCapturedStdout();
    err = testing::internal::GetCapturedStderr();
    return rest;
  }
  int64_t sentence(std::string source, int32_t mode = 0) {
    text(source, mode);
    return written;
  }
};
