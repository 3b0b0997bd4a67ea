// Program files and workspaces: files translated and run, read as text, written with values
// or with the whole workspace, and values handed to the user's editor; values as program text
// and program text as functions.
#include "machine/nested.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/instructions.h"
#include "core/exception.h"
#include "io/files.h"
#include "machine/instructionset.h"
#include "translator/definitions.h"
#include "translator/remember.h"
#include "core/printer.h"
#include "core/symtab.h"
#include "translator/tokens.h"

namespace {

using stream = std::unique_ptr<FILE, int (*)(FILE*)>;

// The codes of a file-naming instruction: not character data, rank 2 or more, cannot open.
struct naming {
  int notcharacters, structured, cannotopen;
};
constexpr naming READING{701, 702, 710};
constexpr naming LOADING{715, 716, 710};
constexpr naming SAVING{708, 709, 713};
constexpr naming DUMPING{721, 722, 723};
constexpr naming REMEMBERING{724, 725, 726};
constexpr naming WRITING{703, 704, 711};

// The name the top spells; false after reporting when it names no file.
bool named(activation& a, const naming& codes, std::string& name) {
  int code = filename(*a.top, codes.notcharacters, codes.structured, name);
  if (code) exception(code, &a.top, a.pc);
  return !code;
}

// Translates and runs the file sentence by sentence on the caller's stack, up to a sentence
// that begins with ENDPROCESS or the end of the file; 710 is reported when the file could not
// be read to its end. No part of a sentence whose translation was abandoned runs (fill).
stepresult runfile(activation& a, FILE* file) {
  auto code = std::make_unique<point[]>(CODEPOINTS);
  while (!interp.endprocess) {
    int64_t points = translatefrom(code.get(), a, file, 0);
    if (!points) {
      if (std::feof(file) || std::ferror(file)) break;
      continue;
    }
    if (code[0].rank == OPERATOR && code[0].opcode == op::ENDPROCESS) {
      cleanup(code.get());
      break;
    }
    runsentence(a, code.get(), a.locals, a.base);
  }
  return std::ferror(file) ? machineerror(a, READING.cannotopen) : NEXT;
}

// A value in source form, as the translator reads it back, or in its display form.
void source(FILE* f, const point& p, uint8_t exact = 1) {
  interp.PrintOut = 1;
  disass(f, "", p, 0, exact);
  interp.PrintOut = 0;
}

constexpr uint16_t DISPLAYFORM = 151;
constexpr int ENDMARK = 4;

// DISASSEMBLE and FORMTEXT: the top's source form, or display form, as characters. The text is
// made whole before the top gives way to it, so that storage refused leaves the top as it was.
stepresult disassemble(activation& a) {
  stream f(std::tmpfile(), std::fclose);
  if (!f) return machineerror(a, 711);
  source(f.get(), *a.top, a.pc->aux == DISPLAYFORM ? 0 : 1);
  std::fputc(ENDMARK, f.get());
  std::fflush(f.get());
  std::rewind(f.get());
  // The text is read back up to the end mark, so its length is what was actually written.
  std::string text;
  for (int c; (c = std::fgetc(f.get())) != EOF && c != ENDMARK;) text.push_back(static_cast<char>(c));
  point v = textvalue(text);
  dropvalue(a.top);
  *a.top = v;
  return NEXT;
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

// ASSEMBLE: the functions program text defines, and a sentence made a function, pushed in the
// text's place.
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

// What write puts out, gathered in memory, so that it can be appended in one piece.
template <typename writer>
std::string rendered(writer write) {
  char* buffer = nullptr;
  size_t size = 0;
  FILE* m = open_memstream(&buffer, &size);
  if (!m) exceptionjump(27);
  try {
    write(m);
  } catch (...) {
    std::fclose(m);
    std::free(buffer);
    throw;
  }
  std::fclose(m);
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

// Appends the text whole: a part written before a failure is cut off again.
bool appendwhole(FILE* f, const std::string& text) {
  int fd = fileno(f);
  struct stat before;
  bool known = fstat(fd, &before) == 0;
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  bool whole = done == text.size();
  if (!whole && known && ftruncate(fd, before.st_size) != 0) whole = false;
  return std::fclose(f) == 0 && whole;
}

// Standard output takes what an empty name sends it; false when that could not be written.
bool flushedout() {
  bool written = std::fflush(stdout) == 0 && !std::ferror(stdout);
  std::clearerr(stdout);
  return written;
}

// Writes through write to the named file, or to standard output when the name value is empty;
// the error code is reported when anything failed.
template <typename writer>
bool writeto(activation& a, const std::string& name, int cannotwrite, writer write) {
  bool written;
  if (a.top->flags & ISEMPTY) {
    write(stdout);
    written = flushedout();
  } else {
    wholefile out(name.c_str());
    if (out.stream()) write(out.stream());
    written = out.commit();
  }
  if (!written) exception(cannotwrite, &a.top, a.pc);
  return written;
}

// Every byte of the file from where it stands, line ends included; false when it could not be
// read to its end.
bool readall(FILE* f, std::string& text) {
  char buffer[65536];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
  return !std::ferror(f);
}

stepresult readinstruction(activation& a) {
  std::string name;
  if (!nestable(a) || !named(a, READING, name)) return ERROREXIT;
  stream file(openpath(name.c_str(), "r"), std::fclose);
  if (!file) return machineerror(a, READING.cannotopen);
  dropvalue(a.top--);
  return runfile(a, file.get());
}

stepresult load(activation& a) {
  std::string name;
  if (!nestable(a) || !named(a, LOADING, name)) return ERROREXIT;
  stream file(openpath(name.c_str(), "r"), std::fclose);
  if (!file) return machineerror(a, LOADING.cannotopen);
  while (a.top >= a.base) dropvalue(a.top--);
  // A context without a table of its own binds its names in the basic table.
  hashwipe(hometable(a.symbols));
  return runfile(a, file.get());
}

stepresult textread(activation& a) {
  std::string name;
  if (!named(a, READING, name)) return ERROREXIT;
  stream file(openpath(name.c_str(), "r"), std::fclose);
  if (!file) return machineerror(a, READING.cannotopen);
  std::string text;
  if (!readall(file.get(), text)) return machineerror(a, READING.cannotopen);
  point v = textvalue(text);
  dropvalue(a.top);
  *a.top = v;
  return NEXT;
}

// Whether every value of the stack from first to last reads back; a local slot never
// assigned is not written.
bool stackreadsback(const point* first, const point* last) {
  for (const point* p = first; p <= last; ++p)
    if (p->flags && !readsback(*p)) return false;
  return true;
}

// The bindings of the running context, then (for SAVE) the stack below the name. A value that
// would not read back (nested deeper than the translator reads, or holding a function or an
// address below its top level) refuses the whole write before the file is touched, with the code
// of a file that cannot be written.
stepresult workspace(activation& a, const naming& codes, bool withstack) {
  std::string name;
  if (!named(a, codes, name)) return ERROREXIT;
  if (!rememberable(a.symbols) || (withstack && !stackreadsback(a.locals, a.top - 1)))
    return machineerror(a, codes.cannotopen);
  wholefile out(name.c_str());
  if (out.stream()) {
    remember(out.stream(), a.symbols);
    if (withstack) dumpstack(out.stream(), a.locals, a.top - 1);
  }
  if (!out.commit()) return machineerror(a, codes.cannotopen);
  dropvalue(a.top--);
  return NEXT;
}

stepresult save(activation& a) { return workspace(a, SAVING, true); }
stepresult rememberinstruction(activation& a) { return workspace(a, REMEMBERING, false); }

stepresult dumpstackinstruction(activation& a) {
  std::string name;
  if (!named(a, DUMPING, name)) return ERROREXIT;
  point* below = a.top - 1;
  if (!stackreadsback(a.locals, below)) return machineerror(a, DUMPING.cannotopen);
  if (!writeto(a, name, DUMPING.cannotopen, [&](FILE* f) { dumpstack(f, a.locals, below); }))
    return ERROREXIT;
  dropvalue(a.top--);
  return NEXT;
}

stepresult writeinstruction(activation& a) {
  std::string name;
  if (!named(a, WRITING, name)) return ERROREXIT;
  const point& value = a.top[-1];
  if (!readsback(value)) return machineerror(a, WRITING.cannotopen);
  auto write = [&](FILE* f) {
    source(f, value);
    std::fputs("\n", f);
  };
  if (!writeto(a, name, WRITING.cannotopen, write)) return ERROREXIT;
  tally::mainelements(value.elements);
  dropvalue(a.top--);
  return NEXT;
}

// APPEND, TEXTWRITE and TEXTAPPEND: the value in source or display form, no line end. The
// display of an empty value is a mark for the eye, not text: as text it is nothing, so that a
// file written empty reads back empty and a log emptied with '' starts with what is added next.
stepresult writevalue(activation& a, bool exact, bool append) {
  const point& value = a.top[-1];
  // Source text that would not read back is refused before the file is touched, as WRITE's is.
  if (exact && !readsback(value)) exceptionjump(712, &a.top, a.pc);
  auto write = [&](FILE* f) {
    if (exact) source(f, value);
    else if (!(value.flags & ISEMPTY)) disass(f, "", value, 0, 0);
  };
  bool written;
  if (append) {
    stream file(openfile(a.pc, &a.top, "a", nullptr), std::fclose);
    std::string text = rendered(write);
    written = appendwhole(file.release(), text);
  } else {
    wholefile out(openfilename(a.pc, &a.top).c_str());
    if (out.stream()) write(out.stream());
    written = out.commit();
  }
  if (!written) exceptionjump(712, &a.top, a.pc);
  tally::mainelements(value.elements);
  dropvalue(a.top--);
  return NEXT;
}

stepresult append(activation& a) { return writevalue(a, true, true); }
stepresult textwrite(activation& a) { return writevalue(a, false, false); }
stepresult textappend(activation& a) { return writevalue(a, false, true); }

stepresult streamedit(activation& a) {
  if (int code = characterdata(*a.top, 205, 206)) return machineerror(a, code);
  return NEXT;
}

// EDIT's own file, made private to the user and removed on every way out.
struct temporary {
  std::string path;
  int fd = -1;
  temporary() {
    const char* directory = std::getenv("TMPDIR");
    std::string pattern = std::string(directory && *directory ? directory : "/tmp") + "/pelmarXXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd = mkstemp(name.data());
    if (fd >= 0) path = name.data();
  }
  ~temporary() {
    if (fd >= 0) close(fd);
    if (!path.empty()) unlink(path.c_str());
  }
};

// Runs the user's editor on the file and waits for it; false when it could not be run or
// failed. The name goes to the shell as an argument, never as part of its command text.
bool edited(const std::string& path) {
  const char* script = std::getenv("EDITOR") ? "exec $EDITOR \"$1\"" : "exec vi \"$1\"";
  // The editor has the terminal meanwhile: its interrupts are not the interpreter's.
  struct sigaction ignore {}, oldinterrupt, oldquit;
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &oldinterrupt);
  sigaction(SIGQUIT, &ignore, &oldquit);
  std::fflush(stdout);
  pid_t child = fork();
  if (child == 0) {
    struct sigaction usual {};
    usual.sa_handler = SIG_DFL;
    sigemptyset(&usual.sa_mask);
    sigaction(SIGINT, &usual, nullptr);
    sigaction(SIGQUIT, &usual, nullptr);
    execl("/bin/sh", "sh", "-c", script, "sh", path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  pid_t waited = -1;
  if (child > 0)
    do waited = waitpid(child, &status, 0);
    while (waited < 0 && errno == EINTR);
  sigaction(SIGINT, &oldinterrupt, nullptr);
  sigaction(SIGQUIT, &oldquit, nullptr);
  return waited == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The edited text less a final line end, the one an editor adds; false when the file could not
// be read.
bool editedtext(FILE* f, std::string& text) {
  if (!readall(f, text)) return false;
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return true;
}

stepresult edit(activation& a) {
  bool textual = a.pc->aux == op::TEXTREAD;
  bool held = a.top >= a.base;
  if (textual ? !held && !pushable(a) : !nestable(a)) return ERROREXIT;
  // The edited text is run as it was written: a value it would not give back stays unedited.
  if (!textual && held && !readsback(*a.top)) return machineerror(a, WRITING.cannotopen);
  temporary scratch;
  if (scratch.fd < 0) return machineerror(a, WRITING.cannotopen);
  {
    FILE* f = fdopen(scratch.fd, "w");
    if (!f) return machineerror(a, WRITING.cannotopen);
    scratch.fd = -1;  // the stream owns it now
    if (held) {
      if (textual) dump(f, "", *a.top);
      else source(f, *a.top);
      tally::mainelements(a.top->elements);
    }
    bool written = std::fflush(f) == 0 && !std::ferror(f);
    if (std::fclose(f) != 0 || !written) return machineerror(a, WRITING.cannotopen);
  }
  if (!edited(scratch.path)) return machineerror(a, READING.cannotopen);
  stream file(std::fopen(scratch.path.c_str(), "r"), std::fclose);
  if (!file) return machineerror(a, READING.cannotopen);
  if (textual) {
    std::string text;
    if (!editedtext(file.get(), text)) return machineerror(a, READING.cannotopen);
    point v = text.empty() ? emptyvector(0) : textvalue(text);
    if (held) dropvalue(a.top--);
    *++a.top = v;
    return NEXT;
  }
  if (held) dropvalue(a.top--);
  return runfile(a, file.get());
}

}  // namespace

void installworkspace() {
  Dispatch[op::ASSEMBLE] = assemble;
  Dispatch[op::DISASSEMBLE] = disassemble;
  Dispatch[op::READ] = readinstruction;
  Dispatch[op::LOAD] = load;
  Dispatch[op::TEXTREAD] = textread;
  Dispatch[op::SAVE] = save;
  Dispatch[op::REMEMBER] = rememberinstruction;
  Dispatch[op::DUMPSTACK] = dumpstackinstruction;
  Dispatch[op::WRITE] = writeinstruction;
  Dispatch[op::APPEND] = append;
  Dispatch[op::TEXTWRITE] = textwrite;
  Dispatch[op::TEXTAPPEND] = textappend;
  Dispatch[op::STREAMEDIT] = streamedit;
  Dispatch[op::EDIT] = edit;
}
