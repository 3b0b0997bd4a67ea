// Program text held in characters: EXECUTE runs it, ASSEMBLE makes functions of it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/instructions.h"
#include "core/exception.h"
#include "machine/instructionset.h"
#include "machine/machine.h"
#include "core/printer.h"
#include "translator/definitions.h"
#include "translator/tokens.h"
#include "machine/nested.h"

namespace {

// The top's characters, a blank and a full stop, so that the last sentence always ends.
char* textof(const point* p) {
  size_t n = p->elements;
  char* text = static_cast<char*>(std::malloc(n + 3));
  if (!text) exceptionjump(27);
  for (size_t i = 0; i < n; ++i) text[i] = static_cast<char>(cellat(p, i).ascii);
  std::memcpy(text + n, " .", 3);
  return text;
}

// A code block being filled, let go of with the points written in it unless it was handed on.
struct codeblock {
  point* code = newblockof<point>(CODEPOINTS);
  ~codeblock() {
    if (!code) return;
    cleanup(code);
    release(code);
  }
};

// The functions ASSEMBLE makes, all made before the text gives way to them: what is still here
// when the instruction fails (a full stack, storage) is let go of, and the text stands as before.
struct madefunctions {
  std::vector<point> made;
  ~madefunctions() {
    for (point& f : made) dropvalue(&f);
  }
};

stepresult assemble(activation& a) {
  if (!ischaracters(a.top) || !a.top->data_pointer) return machineerror(a, 981);
  size_t n = a.top->elements;
  std::unique_ptr<char, void (*)(void*)> text(textof(a.top), std::free);
  madefunctions functions;
  char* rest = text.get();
  while (rest < text.get() + n) {
    codeblock block;
    int64_t written = fill(block.code, a.symbols, a.quads, nullptr, &rest, 0);
    if (!written) break;
    // room before the block is given up, grown by doubling so that a long text stays linear
    if (functions.made.size() == functions.made.capacity())
      functions.made.reserve(2 * functions.made.size() + 1);
    if (block.code[0].rank == FUNCTION) {
      functions.made.push_back(block.code[0]);
      cleanup(block.code + 1);
      release(block.code);
    } else if (written > 1) {
      functions.made.push_back(assembled(block.code, written));
      block.code = nullptr;  // the function's body now
    }
  }
  // The text's slot takes the first function.
  if (a.top + static_cast<int64_t>(functions.made.size()) - 1 > interp.stacklast) return refusedfull(a);
  dropvalue(a.top--);
  for (point& f : functions.made) *++a.top = f;
  functions.made.clear();
  return NEXT;
}

}  // namespace

bool ischaracters(const point* p) {
  return p->rank >= 0 && p->rank <= 1 && (p->flags & HASASCII) &&
         !(p->flags & (COMPLEXED | STRUCTURED));
}

stepresult executetext(activation& a) {
  if (!nestable(a)) return ERROREXIT;  // text that executes itself nests no deeper than calls
  size_t n = a.top->elements;
  std::unique_ptr<char, void (*)(void*)> text(textof(a.top), std::free);
  dropvalue(a.top--);
  auto code = std::make_unique<point[]>(CODEPOINTS);
  char* rest = text.get();
  while (rest < text.get() + n) {
    if (!fill(code.get(), a.symbols, a.quads, nullptr, &rest, 0)) break;
    // A primitive's error abandons the whole sentence, and this text with it.
    runsentence(a, code.get(), a.locals, a.base);
    if (interp.endprocess) break;
  }
  return NEXT;
}

void installtext() {
  Dispatch[op::ASSEMBLE] = assemble;
}
