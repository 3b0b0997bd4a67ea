#include "core/lineeditor.h"

#include <editline/readline.h>
#include <locale.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/exception.h"

namespace {

bool editing;             // the editor reads standard input
std::string line;         // the bytes of the line read last, its line end included
size_t next;              // the first of them not yet handed out
bool ended;               // the editor met the end of the input
std::string held;         // the last line of the prompt, shown by the editor with the next line
std::string historyfile;  // empty: the lines are kept for this session alone
// The history file gets each line kept at its end. It holds up to twice the lines recalled; once
// it would pass that, it is written anew with the lines recalled alone.
constexpr int RECALLED = 1000;
constexpr int FILELINES = 2 * RECALLED;
int filelines;            // the lines the file holds, its first one (the format's) apart
bool appendable;          // the file begins as the editor writes it, and a line may follow
locale_t editorlocale;    // the locale the editor runs in, (locale_t)0 for the program's

bool dropped;             // an interrupt came while the line was typed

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

// Whether the history file begins as the editor writes it; its entries counted in filelines.
bool readformat() {
  FILE* f = std::fopen(historyfile.c_str(), "r");
  if (!f) return false;
  char first[sizeof FORMAT] = {};
  bool ours = std::fgets(first, sizeof first, f) && std::strcmp(first, FORMAT) == 0;
  for (int c; ours && (c = std::getc(f)) != EOF;)
    if (c == '\n') ++filelines;
  std::fclose(f);
  return ours;
}

// Writes one entry at the end of the history file, escaped as its first line says.
bool append(const char* text) {
  FILE* f = std::fopen(historyfile.c_str(), "a");
  if (!f) return false;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    if (*p > ' ' && *p < 0x7F && *p != '\\') std::fputc(*p, f);
    else std::fprintf(f, "\\%03o", *p);
  }
  std::fputc('\n', f);
  return std::fclose(f) == 0;
}

// Keeps a line for recall: not an empty one, nor the one kept just before it. The history file
// gets it at its end, or is written anew, with the lines recalled, where it would pass its limit
// or does not begin as the editor writes it.
void keep(const char* text) {
  if (!*text) return;
  HIST_ENTRY* last = history_length > 0 ? history_get(history_base + history_length - 1) : nullptr;
  if (last && std::strcmp(last->line, text) == 0) return;
  add_history(text);
  if (historyfile.empty()) return;
  if (appendable && filelines < FILELINES && append(text)) {
    ++filelines;
    return;
  }
  appendable = write_history(historyfile.c_str()) == 0;
  filelines = history_length;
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

}  // namespace

void startlineeditor() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return;
  editing = true;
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
  if (historyfile.empty()) return;
  read_history(historyfile.c_str());
  appendable = readformat();
}

int inputbyte(FILE* in) {
  if (!lineedited(in)) return std::getc(in);
  while (next >= line.size()) {
    if (ended) return EOF;
    editline();  // a dropped line is typed again at the same prompt
  }
  return static_cast<unsigned char>(line[next++]);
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
