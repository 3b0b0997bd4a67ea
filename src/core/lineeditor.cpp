#include "core/lineeditor.h"

#include <editline/readline.h>
#include <fcntl.h>
#include <locale.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/exception.h"

namespace {

bool editing;             // the editor reads standard input
bool prompting;           // the session shows its prompts (not quiet)
std::string line;         // the bytes of the line read last, its line end included
size_t next;              // the first of them not yet handed out
bool ended;               // the editor met the end of the input
std::string held;         // the last line of the prompt, shown by the editor with the next line
std::string historyfile;  // empty: the lines are kept for this session alone
// The history file holds up to twice the lines recalled; past that, it keeps those recalled.
constexpr int RECALLED = 1000;
constexpr int FILELINES = 2 * RECALLED;
locale_t editorlocale;    // the locale the editor runs in, (locale_t)0 for the program's

bool dropped;             // an interrupt came while the line was typed

// A translation reading standard input (see sentencereading).
bool insentence;          // one is under way
bool begun;               // it has been handed a byte other than a blank
int droppedsignal;        // the signal that dropped its sentence, 0 while none has
constexpr char CONTINUATION[] = "... ";

// The editor reads the characters of a line through here: a byte of the terminal, as typed, or
// a line end that accepts the line so far once an interrupt has come, the line to be dropped.
// The poll's slice bounds how late an interrupt that came just before it is seen.
int terminalbyte(FILE*) {
  constexpr int SLICE = 100;  // milliseconds
  for (;;) {
    if (lineinterrupt) {
      dropped = true;
      return '\n';
    }
    pollfd p{STDIN_FILENO, POLLIN, 0};
    int ready = poll(&p, 1, SLICE);
    if (ready < 0 && errno != EINTR) return EOF;
    if (ready <= 0) continue;
    unsigned char c;
    ssize_t n = read(STDIN_FILENO, &c, 1);
    if (n == 1) return c;
    if (n == 0 || errno != EINTR) return EOF;
  }
}

// The editor holds each byte as the character of the same code (the bytes are Latin-1 glyphs)
// and gives the line back in UTF-8: each character goes back to its one byte.
std::string bytesof(const char* text) {
  std::string bytes;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    if ((p[0] == 0xC2 || p[0] == 0xC3) && (p[1] & 0xC0) == 0x80) {
      bytes.push_back(static_cast<char>(((p[0] & 0x1F) << 6) | (p[1] & 0x3F)));
      ++p;
    } else {
      bytes.push_back(static_cast<char>(p[0]));
    }
  }
  return bytes;
}

// The first line of a history file as the editor writes it, which tells that every further line
// is an entry with its blanks, backslashes and bytes other than ASCII's graphic characters
// written as escapes of three octal digits.
constexpr char FORMAT[] = "_HiStOrY_V2_\n";
constexpr size_t FORMATSIZE = sizeof FORMAT - 1;

// The history file is shared by every session that names it, each writing under the file's lock:
// a line kept goes to the end of the file as it is then, and once the file holds more than
// FILELINES entries, its last RECALLED take its place, written to a file of their own that is
// renamed over it. A file that is not a history file is never written.

enum class filekind { history, empty, foreign };

filekind kindof(int fd) {
  char first[FORMATSIZE];
  ssize_t n = pread(fd, first, FORMATSIZE, 0);
  if (n == 0) return filekind::empty;
  bool ours = n == static_cast<ssize_t>(FORMATSIZE) && std::memcmp(first, FORMAT, FORMATSIZE) == 0;
  return ours ? filekind::history : filekind::foreign;
}

// Keeps the lines for this session alone, saying so once.
void refuse() {
  std::fprintf(stderr, "%s is not a history file: the lines typed are kept for this session only.\n",
               historyfile.c_str());
  historyfile.clear();
}

// The history file open for writing at its end and locked, made when there is none; -1 when it
// cannot be. The file locked is the one the name stands for: one that another session's
// trimming renamed a file over while the lock was awaited is let go, and the name opened again.
int lockedfile() {
  for (;;) {
    int fd = open(historyfile.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    struct stat locked, named;
    if (flock(fd, LOCK_EX) != 0) {
      close(fd);
      return -1;
    }
    if (fstat(fd, &locked) == 0 && stat(historyfile.c_str(), &named) == 0 &&
        locked.st_dev == named.st_dev && locked.st_ino == named.st_ino)
      return fd;
    close(fd);
  }
}

bool writeall(int fd, const std::string& text) {
  for (size_t at = 0; at < text.size();) {
    ssize_t n = write(fd, text.data() + at, text.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += static_cast<size_t>(n);
  }
  return true;
}

std::string contents(int fd) {
  std::string text;
  char buffer[65536];
  for (off_t at = 0;;) {
    ssize_t n = pread(fd, buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return text;
    text.append(buffer, static_cast<size_t>(n));
    at += n;
  }
}

// One entry of the file, escaped as its first line says.
std::string entry(const char* text) {
  std::string written;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    if (*p > ' ' && *p < 0x7F && *p != '\\') {
      written.push_back(static_cast<char>(*p));
    } else {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\%03o", *p);
      written += escape;
    }
  }
  written.push_back('\n');
  return written;
}

// Puts a file of the first line and the last RECALLED entries of `text` (the locked file's, as
// it is now) in the locked file's place; the file stays as it is when that cannot be done.
void trim(int fd, const std::string& text) {
  size_t from = text.size();  // the start of the entries kept
  for (int k = 0; k <= RECALLED; ++k) from = text.rfind('\n', from - 1);
  std::string kept = FORMAT + text.substr(from + 1);
  std::string name = historyfile + ".XXXXXX";
  int out = mkstemp(name.data());
  if (out < 0) return;
  struct stat locked;
  bool made = fstat(fd, &locked) == 0 && fchmod(out, locked.st_mode & 07777) == 0 && writeall(out, kept);
  if (close(out) != 0 || !made || rename(name.c_str(), historyfile.c_str()) != 0) unlink(name.c_str());
}

// Writes a line kept at the end of the history file.
void share(const char* text) {
  int fd = lockedfile();
  if (fd < 0) return;
  filekind kind = kindof(fd);
  if (kind == filekind::foreign) {
    close(fd);
    refuse();
    return;
  }
  if (writeall(fd, (kind == filekind::empty ? FORMAT : "") + entry(text))) {
    std::string now = contents(fd);
    if (std::count(now.begin(), now.end(), '\n') - 1 > FILELINES) trim(fd, now);
  }
  close(fd);  // and with it the lock
}

// Keeps a line for recall: not an empty one, nor the one kept just before it.
void keep(const char* text) {
  if (!*text) return;
  HIST_ENTRY* last = history_length > 0 ? history_get(history_base + history_length - 1) : nullptr;
  if (last && std::strcmp(last->line, text) == 0) return;
  add_history(text);
  if (!historyfile.empty()) share(text);
}

// The lines of earlier sessions, recalled from a history file; a file that is not one is left
// alone, and its name forgotten. A pipe is not waited on for a writer.
void recall() {
  int fd = open(historyfile.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;  // none yet: the first line kept makes it
  filekind kind = kindof(fd);
  close(fd);
  if (kind == filekind::foreign) refuse();
  else if (kind == filekind::history) read_history(historyfile.c_str());
}

// The keys that stay the editor's commands, those the README names: Ctrl-A, B, D, E, F, H, K, L,
// N, P, R, T, U, V, W and Y, the line ends, and Escape, which begins the arrows' sequences. Every
// other byte goes into the line as it is typed: the tab (no completion), the control bytes the
// editor ignores or waits on, and the bytes from 0x80 up, which its map reads as meta keys (0x88
// would delete a word), though they are the continuation bytes of UTF-8's characters. A NUL
// cannot stand in a line and keeps the editor's binding.
void typedasis() {
  constexpr char KEPT[] = "\x01\x02\x04\x05\x06\x08\n\x0b\x0c\r\x0e\x10\x12\x14\x15\x16\x17\x19\x1b";
  for (int c = 1; c < 0x100; ++c)
    if (c >= 0x80 || (c < ' ' && !std::strchr(KEPT, c))) rl_bind_key(c, rl_insert);
}

enum class outcome { read, ended, dropped };

// One line through the editor, with the prompt held back; an interrupt drops what was typed.
outcome editline() {
  std::fflush(stdout);
  lineinterrupt = 0;
  dropped = false;
  locale_t before = editorlocale ? uselocale(editorlocale) : (locale_t)0;
  char* text = readline(held.c_str());
  if (editorlocale) uselocale(before);
  if (dropped) {
    std::free(text);
    return outcome::dropped;
  }
  if (!text) {
    ended = true;
    return outcome::ended;
  }
  keep(text);
  line = bytesof(text);
  line.push_back('\n');
  next = 0;
  held.clear();
  std::free(text);
  return outcome::read;
}

// The next line. One that continues a sentence begun shows the continuation prompt, and an
// interrupt while it is typed drops the whole sentence; elsewhere a dropped line is typed again
// at the same prompt.
void nextline() {
  bool continuing = insentence && begun;
  if (continuing && prompting) held = CONTINUATION;
  while (editline() == outcome::dropped) {
    if (continuing) {
      held.clear();
      droppedsignal = lineinterrupt;
      throw pelmar_error{DROPPEDSENTENCE};
    }
  }
}

}  // namespace

void startlineeditor(bool quiet) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return;
  editing = true;
  prompting = !quiet;
  editorlocale = newlocale(LC_CTYPE_MASK, "C.UTF-8", (locale_t)0);
  const char* named = std::getenv("PELMAR_HISTORY");
  const char* home = std::getenv("HOME");
  if (named) historyfile = named;
  else if (home && *home) historyfile = std::string(home) + "/.pelmar_history";
  // The interpreter's own handlers see every signal (the editor's would pass an interrupt on to
  // the whole process group).
  rl_catch_signals = 0;
  rl_getc_function = terminalbyte;
  rl_readline_name = "pelmar";
  rl_instream = stdin;
  rl_outstream = stdout;
  locale_t before = editorlocale ? uselocale(editorlocale) : (locale_t)0;
  rl_initialize();
  typedasis();
  // The user's own bindings win over those: the file the editor read as it began is read again.
  rl_read_init_file(nullptr);
  if (editorlocale) uselocale(before);
  using_history();
  stifle_history(RECALLED);
  if (!historyfile.empty()) recall();
}

int inputbyte(FILE* in) {
  if (!lineedited(in)) return std::getc(in);
  while (next >= line.size()) {
    if (ended) return EOF;
    nextline();
  }
  unsigned char c = static_cast<unsigned char>(line[next++]);
  if (insentence && c != ' ' && c != '\t' && c != '\r' && c != '\n') begun = true;
  return c;
}

void unreadbyte(int c, FILE* in) {
  if (!lineedited(in)) {
    std::ungetc(c, in);
    return;
  }
  // A byte of a line before the one read last goes back in front of it.
  if (next > 0) line[--next] = static_cast<char>(c);
  else line.insert(line.begin(), static_cast<char>(c));
}

bool inputended(FILE* in) {
  if (lineedited(in)) return ended;
  return std::feof(in) || std::ferror(in);
}

void prompt(const char* text) {
  // A prompt held back and not shown yet goes out as it would have without the editor.
  std::fputs(held.c_str(), stdout);
  held.clear();
  const char* last = std::strrchr(text, '\n');
  if (!editing || next < line.size() || ended) {
    std::fputs(text, stdout);
    return;
  }
  const char* tail = last ? last + 1 : text;
  std::fwrite(text, 1, static_cast<size_t>(tail - text), stdout);
  held = tail;
}

bool lineedited(FILE* in) { return editing && in == stdin; }

bool awaitedline() {
  if (next < line.size() || ended) return true;
  return editline() != outcome::dropped;
}

sentencereading::sentencereading(FILE* in) : edited(lineedited(in)) {
  droppedsignal = 0;
  if (!edited) return;
  insentence = true;
  begun = false;
}

sentencereading::~sentencereading() {
  if (edited) insentence = false;
}

int droppedby() { return droppedsignal; }
