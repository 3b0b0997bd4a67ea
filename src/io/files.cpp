// Naming and opening files under the directory constraint, writing files whole, and the file
// values of OPEN, CLOSE and REWIND.
#include "io/files.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <utility>

#include "core/instructions.h"
#include "core/exception.h"
#include "machine/instructionset.h"
#include "machine/machine.h"
#include "core/printer.h"

namespace {

int opendirectory(const char* path) {
  int fd = open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
  return fd >= 0 ? fd : AT_FDCWD;
}

// Every name is opened relative to the directory the interpreter started in.
const int startdirectory = opendirectory(".");
// What a closed file's stream reads and writes: a descriptor on which every transfer fails.
const int closeddescriptor = open("/", O_PATH | O_CLOEXEC);

int openflags(const char* mode) {
  bool both = mode[1] == '+' || (mode[1] && mode[2] == '+');
  switch (mode[0]) {
    case 'w': return (both ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
    case 'a': return (both ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
    default: return both ? O_RDWR : O_RDONLY;
  }
}

// Opens beneath the start-up directory while the constraint is on, so that neither ".." nor a
// symbolic link (the lexical check cannot see those) leads out of it.
int openfd(const char* name, int flags) {
  flags |= O_CLOEXEC;
  if (!interp.constraindirectories) return openat(startdirectory, name, flags, 0666);
  open_how how{};
  how.flags = static_cast<uint64_t>(flags);
  how.mode = (flags & O_CREAT) ? 0666 : 0;
  how.resolve = RESOLVE_BENEATH;
  return static_cast<int>(syscall(SYS_openat2, startdirectory, name, &how, sizeof how));
}

bool isfilevalue(const point& p) {
  return p.rank == 0 && (p.flags & HASFILE) && p.data_pointer && cellat(p, 0).kind == FILEKIND;
}

// The file element CLOSE and REWIND act on: the first element, through the boxes of nested
// values; none when the value holds no file there.
dataelement* fileelement(point* p) {
  for (;;) {
    if (p->rank < 0 || !(p->flags & HASFILE) || !p->elements || !p->data_pointer) return nullptr;
    dataelement* e = cells(p);
    if (e->kind == FILEKIND) return e;
    if (e->kind != SUBARRAY || !e->subarray) return nullptr;
    p = e->subarray;
  }
}

// Every copy of a file element shares its stream, so the stream itself must outlive a CLOSE:
// only the file under it is let go, and the last holder of the name closes the stream.
void letgo(FILE* stream) {
  std::fflush(stream);
  dup3(closeddescriptor, fileno(stream), O_CLOEXEC);
}

// The file under a file value opened again; every copy of the value sees the new file.
stepresult reopen(activation& a, dataelement& e) {
  int fd = openfd(e.name, openflags("r+b"));
  if (fd < 0) return machineerror(a, 712);
  if (!e.file.stream) {
    e.file.stream = fdopen(fd, "r+b");
    if (!e.file.stream) {
      close(fd);
      return machineerror(a, 712);
    }
  } else {
    std::fflush(e.file.stream);
    dup3(fd, fileno(e.file.stream), O_CLOEXEC);
    close(fd);
    std::rewind(e.file.stream);
  }
  dropvalue(a.top--);
  return NEXT;
}

stepresult openinstruction(activation& a) {
  point* name = a.top - 1;
  if (isfilevalue(*name)) return reopen(a, cellat(name, 0));
  // Storage first: once the file is open nothing may fail.
  dataelement* data = newdata(1);
  point* box = nullptr;
  char* counted = nullptr;
  FILE* stream;
  try {
    box = newblockof<point>(1);
    stream = openfile(a.pc, &name, "r+b", &counted);
  } catch (...) {
    release(box);
    release(data);
    throw;
  }
  *box = *a.top--;  // the second operand moves into the box as it is
  dropvalue(name);
  dataelement& e = data[0];
  e.kind = FILEKIND;
  e.form = BINARY;
  e.attributes = NAMED | (a.pc->aux == op::SMALL ? RADIANS : 0);
  e.name = counted;
  takeblock(counted);  // one hold for the element, one for the named scalar
  e.file.stream = stream;
  e.file.filebox = box;
  point v = summation;
  v.flags = ISSCALAR | HASFILE;
  v.data_pointer = data;
  *name = v;
  return NEXT;
}

stepresult closeinstruction(activation& a) {
  closefile(&a.top, a.pc);
  return discard(a);
}

stepresult rewindinstruction(activation& a) {
  rewindfile(&a.top, a.pc);
  return discard(a);
}

stepresult untouched(activation&) { return NEXT; }

}  // namespace

int checkpath(const char* name) {
  if (name[0] == '/') return 0;
  enum { START, ONEDOT, TWODOTS, NAME } state = START;
  int64_t depth = 0;
  for (const char* c = name;; ++c) {
    if (!*c) return state == TWODOTS ? depth - 1 >= 0 : 1;
    switch (state) {
      case START:
      case ONEDOT:
        if (*c == '/') {
          state = START;
        } else if (*c == '.') {
          state = state == START ? ONEDOT : TWODOTS;
        } else {
          state = NAME;
          ++depth;
        }
        break;
      case TWODOTS:
        if (*c == '/') {
          if (--depth < 0) return 0;
          state = START;
        } else {
          state = NAME;
          ++depth;
        }
        break;
      case NAME:
        if (*c == '/') state = START;
        break;
    }
  }
}

int characterdata(const point& p, int notcharacters, int structured) {
  if (p.rank < 0 || (p.flags & (COMPLEXED | STRUCTURED)) || !(p.flags & HASASCII))
    return notcharacters;
  if (p.rank >= 2) return structured;
  if (p.elements && !p.data_pointer) return notcharacters;
  for (uint32_t i = 0; i < p.elements; ++i)
    if (cellat(p, i).kind != ASCII) return notcharacters;
  return 0;
}

int filename(const point& p, int notcharacters, int structured, std::string& name) {
  if (int code = characterdata(p, notcharacters, structured)) return code;
  name.clear();
  for (const dataelement& e : cellspan(p, p.elements)) name.push_back(static_cast<char>(e.ascii));
  // A NUL would end the name early: the file opened would not be the one named.
  if (name.find('\0') != std::string::npos) return 720;
  if (interp.constraindirectories && !checkpath(name.c_str())) return 720;
  return 0;
}

FILE* openpath(const char* name, const char* mode) {
  int fd = openfd(name, openflags(mode));
  if (fd < 0) return nullptr;
  // A directory opens for reading, but it holds no text: every read of it would fail.
  struct stat status;
  FILE* f = fstat(fd, &status) == 0 && !S_ISDIR(status.st_mode) ? fdopen(fd, mode) : nullptr;
  if (!f) close(fd);
  return f;
}

std::string openfilename(point* instruction, point** top) {
  std::string name;
  if (int code = filename(**top, 706, 707, name)) exceptionjump(code, top, instruction);
  return name;
}

FILE* openfile(point* instruction, point** top, const char* mode, char** name) {
  std::string spelled = openfilename(instruction, top);
  char* counted = name ? stringdup(spelled.c_str()) : nullptr;
  FILE* f = openpath(spelled.c_str(), mode);
  if (!f) {
    release(counted);
    exceptionjump(712, top, instruction);
  }
  if (name) *name = counted;
  return f;
}

void closefile(point** top, point* instruction) {
  dataelement* e = fileelement(*top);
  if (!e) exceptionjump(727, top, instruction);
  if (e->file.stream) letgo(e->file.stream);
}

void rewindfile(point** top, point* instruction) {
  dataelement* e = fileelement(*top);
  if (!e) exceptionjump(728, top, instruction);
  if (e->file.stream) std::rewind(e->file.stream);
}

namespace {

// The directory part and the last component of a name.
std::pair<std::string, std::string> split(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

}  // namespace

wholefile::wholefile(const char* name) {
  // A symbolic link is followed to the file it names, which is replaced while the link stays;
  // every directory on the way is opened as any other name is, under the constraint.
  std::string path = name;
  for (int links = 0;; ++links) {
    auto [where, last] = split(path);
    target = last;
    if (target.empty() || target == "." || target == "..") return;
    directory = openfd(where.c_str(), O_PATH | O_DIRECTORY);
    if (directory < 0) return;
    struct stat st;
    if (fstatat(directory, target.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode))
      break;
    char text[PATH_MAX];
    ssize_t n = links < MAXLINKS ? readlinkat(directory, target.c_str(), text, sizeof text) : -1;
    close(directory);
    directory = -1;
    if (n <= 0 || n == static_cast<ssize_t>(sizeof text)) return;
    std::string link(text, static_cast<size_t>(n));
    path = link[0] == '/' ? link : where + "/" + link;
  }
  struct stat old;
  bool exists = fstatat(directory, target.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
  if (exists && !S_ISREG(old.st_mode)) {
    // A device, FIFO or socket has no text to keep whole: it is written directly. A FIFO
    // without a reader refuses at once rather than wait for one.
    if (S_ISDIR(old.st_mode)) return;
    int fd = openat(directory, target.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    out = fdopen(fd, "w");
    if (!out) close(fd);
    direct = true;
    return;
  }
  static uint64_t made;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate =
        ".pelmar-" + std::to_string(getpid()) + "-" + std::to_string(++made) + ".tmp";
    int fd = openat(directory, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return;
    }
    temporary = candidate;
    // The file that is replaced keeps its permissions.
    if (exists) fchmod(fd, old.st_mode & 07777);
    out = fdopen(fd, "w");
    if (!out) close(fd);
    return;
  }
}

wholefile::~wholefile() {
  if (out) std::fclose(out);
  if (!temporary.empty()) unlinkat(directory, temporary.c_str(), 0);
  if (directory >= 0) close(directory);
}

bool wholefile::commit() {
  if (!out) return false;
  bool written = std::fflush(out) == 0 && !std::ferror(out) && (direct || fsync(fileno(out)) == 0);
  written = std::fclose(out) == 0 && written;
  out = nullptr;
  if (direct) return written;
  if (!written || renameat(directory, temporary.c_str(), directory, target.c_str()) != 0)
    return false;
  temporary.clear();
  return true;
}

void installinputoutput() {
  installterminal();
  installworkspace();
  Dispatch[op::OPEN] = openinstruction;
  Dispatch[op::CLOSE] = closeinstruction;
  Dispatch[op::REWIND] = rewindinstruction;
  Dispatch[op::DATAIN] = untouched;
  Dispatch[op::DATAOUT] = untouched;
  Dispatch[op::SEEK] = untouched;
}
