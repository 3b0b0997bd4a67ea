// Program text held in characters: EXECUTE runs it, ASSEMBLE makes functions of it, and
// DISASSEMBLE and FORMTEXT print values into it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/instructions.h"
#include "core/exception.h"
#include "machine/instructionset.h"
#include "machine/machine.h"
#include "core/printer.h"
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

point functionvalue(point* body, int64_t length) {
  point f{};
  f.rank = FUNCTION;
  f.flags = ISFUNCTION;
  f.name = stringdup(":");
  f.arguments = -1;
  f.elements = static_cast<uint32_t>(length - 1);
  f.body = body;
  return f;
}

// A sentence that is not a function literal becomes a function over the whole stack: its header
// copy, its points, FUNCTIONEND and END.
point assembled(point* code, int64_t written) {
  int64_t points = written - 1;  // without the sentence's END point
  point* body = static_cast<point*>(Reallocate(code, static_cast<size_t>(points + 3) * sizeof(point)));
  std::memmove(body + 1, body, static_cast<size_t>(points) * sizeof(point));
  point f = functionvalue(body, points + 3);
  body[0] = f;  // the header copy shares the value's name without a hold of its own
  point& end = body[points + 1];
  end = point{};
  end.rank = OPERATOR;
  end.flags = ISOPERATOR;
  end.name = stringdup(";");
  end.opcode = op::FUNCTIONEND;
  body[points + 2] = point{};
  return f;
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

constexpr uint16_t DISPLAYFORM = 151;
constexpr int ENDMARK = 4;

stepresult disassemble(activation& a) {
  FILE* f = std::tmpfile();
  if (!f) return machineerror(a, 711);
  interp.PrintOut = 1;
  disass(f, "", *a.top, 0, a.pc->aux == DISPLAYFORM ? 0 : 1);
  interp.PrintOut = 0;
  std::fputc(ENDMARK, f);
  std::fflush(f);
  std::rewind(f);
  dropvalue(a.top);
  // The text is read back up to the end mark, so its length is what was actually written.
  std::string text;
  for (int c; (c = std::fgetc(f)) != EOF && c != ENDMARK;) text.push_back(static_cast<char>(c));
  std::fclose(f);
  point v = textvalue(text);
  *a.top = v;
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
  Dispatch[op::DISASSEMBLE] = disassemble;
}
