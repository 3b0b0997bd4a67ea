// Drives the interpreter through a pseudo-terminal, as a user at the keyboard would: a sentence
// typed, recalled with the up arrow, edited and run again; a line dropped by Ctrl-C at the
// prompt, and a whole sentence by Ctrl-C on a line that continues it, shown the prompt "... ";
// INPUT, QUOTEDIN and the Inspect prompt read through the line editor; bytes from 0x80 up
// reaching the scanner as typed, unless ~/.editrc binds them; Ctrl-D at an empty line ending the
// session; and a later session recalling the lines of the one before from the history file,
// keeping none when PELMAR_HISTORY is empty, and keeping them in the file it names when it names
// one, each line at the end of the file until it passes its limit; two sessions sharing one file
// keeping each other's lines; and a file that is not a history file left as it was, a pipe or a
// directory named for one not waited on.
//   terminal_driver PELMAR
// Every step waits for what the interpreter shows (a prompt, a value), never for a time; the
// bound on each wait only keeps a broken build from hanging the suite.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

constexpr auto BOUND = std::chrono::seconds(120);

[[noreturn]] void fail(const std::string& why, const std::string& seen) {
  std::printf("FAILED: %s\n--- the terminal showed:\n%s\n---\n", why.c_str(), seen.c_str());
  std::fflush(stdout);
  std::exit(1);
}

struct session {
  pid_t pid = -1;
  int master = -1;
  std::string seen;  // everything the terminal showed
  size_t from = 0;   // where the next wait begins to look

  // Starts the interpreter on a new terminal, with HOME and PELMAR_HISTORY as given (null: unset).
  session(const char* binary, const std::string& home, const char* history) {
    winsize size{24, 80, 0, 0};
    pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) fail("forkpty", "");
    if (pid == 0) {
      setenv("HOME", home.c_str(), 1);
      setenv("TERM", "vt100", 1);
      if (history) setenv("PELMAR_HISTORY", history, 1);
      else unsetenv("PELMAR_HISTORY");
      execl(binary, binary, static_cast<char*>(nullptr));
      _exit(127);
    }
  }

  // Reads what the terminal shows until `text` appears after the last wait's match.
  void waitfor(const std::string& text) {
    auto end = std::chrono::steady_clock::now() + BOUND;
    for (;;) {
      size_t at = seen.find(text, from);
      if (at != std::string::npos) {
        from = at + text.size();
        return;
      }
      if (std::chrono::steady_clock::now() > end) fail("never showed \"" + text + "\"", seen);
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 1000) <= 0) continue;
      char buffer[4096];
      ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) fail("the terminal closed before \"" + text + "\"", seen);
      seen.append(buffer, static_cast<size_t>(n));
    }
  }

  // A prompt of the line editor, once the editor has the terminal: what is typed before then is
  // read by the terminal's own line discipline (an end of input lost, the keys echoed twice).
  void prompted(const std::string& text) {
    waitfor(text);
    auto end = std::chrono::steady_clock::now() + BOUND;
    for (termios t; tcgetattr(master, &t) == 0 && (t.c_lflag & ICANON);) {
      if (std::chrono::steady_clock::now() > end) fail("the editor never took the terminal", seen);
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 10) > 0) {
        char buffer[4096];
        ssize_t n = read(master, buffer, sizeof buffer);
        if (n > 0) seen.append(buffer, static_cast<size_t>(n));
      }
    }
  }

  // Waits until the file at `path` holds `text`, reading what the terminal shows meanwhile.
  void fileholds(const std::string& path, const std::string& text) {
    auto end = std::chrono::steady_clock::now() + BOUND;
    for (;;) {
      std::ifstream file(path, std::ios::binary);
      std::string held((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
      if (held.find(text) != std::string::npos) return;
      if (std::chrono::steady_clock::now() > end) fail(path + " never held \"" + text + "\"", seen);
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 10) > 0) {
        char buffer[4096];
        ssize_t n = read(master, buffer, sizeof buffer);
        if (n > 0) seen.append(buffer, static_cast<size_t>(n));
      }
    }
  }

  // A value shown on a line of its own.
  void shows(const std::string& value) { waitfor("\n" + value + "\r\n"); }

  void type(const std::string& keys) {
    if (write(master, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
      fail("could not type \"" + keys + "\"", seen);
  }

  // Waits for the interpreter to end, reading what it still shows; its exit status.
  int ended() {
    auto end = std::chrono::steady_clock::now() + BOUND;
    for (;;) {
      if (std::chrono::steady_clock::now() > end) fail("never ended", seen);
      char buffer[4096];
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 1000) > 0) {
        ssize_t n = read(master, buffer, sizeof buffer);
        if (n > 0) {
          seen.append(buffer, static_cast<size_t>(n));
          continue;
        }
      }
      int status;
      pid_t done = waitpid(pid, &status, WNOHANG);
      if (done == pid) {
        close(master);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (done < 0) fail("waitpid", seen);
    }
  }
};

const std::string UP = "\x1b[A", DOWN = "\x1b[B", LEFT = "\x1b[D", BACKSPACE = "\x7f", INTERRUPT = "\x03",
                  END = "\x04";

bool exists(const std::string& path) {
  struct stat s;
  return stat(path.c_str(), &s) == 0;
}

std::string contents(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A history file as the editor writes it, of the entries "from." to "to.".
std::string historyof(int from, int to) {
  std::string text = "_HiStOrY_V2_\n";
  for (int k = from; k <= to; ++k) text += std::to_string(k) + ".\n";
  return text;
}

// A session given the history file at `path` in which `line` is typed and shows `value`; it ends
// once the file holds `kept`.
void typedline(const char* binary, const std::string& home, const std::string& path, const std::string& line,
               const std::string& value, const std::string& kept) {
  session s(binary, home, path.c_str());
  s.prompted("Pelmar [0]> ");
  s.type(line + "\r");
  s.shows(value);
  s.prompted("Pelmar [1]> ");
  s.fileholds(path, kept);
  s.type(END);
  if (int status = s.ended(); status != 0) fail("Ctrl-D ended with " + std::to_string(status), s.seen);
}

// Writes a history file of the entries "1." to "n.", then types a line in a session given it; the
// file's text once it holds the line.
std::string afterline(const char* binary, const std::string& home, const std::string& path, int n) {
  if (std::FILE* f = std::fopen(path.c_str(), "w")) {
    std::fputs(historyof(1, n).c_str(), f);
    std::fclose(f);
  } else {
    fail("could not write " + path, "");
  }
  typedline(binary, home, path, "5 6 ADD.", " 11", "5\\0406\\040ADD.\n");
  return contents(path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s PELMAR\n", argv[0]);
    return 2;
  }
  const char* binary = argv[1];
  char home[] = "/tmp/pelmar-terminal.XXXXXX";
  if (!mkdtemp(home)) fail("mkdtemp", "");
  std::string history = std::string(home) + "/.pelmar_history";
  std::string named = std::string(home) + "/named_history";

  {
    session s(binary, home, nullptr);
    s.prompted("Pelmar [0]> ");
    s.type("2 3 ADD.\r");
    s.shows(" 5");
    s.prompted("Pelmar [1]> ");
    // Up brings "2 3 ADD." back; five steps left stand after the 3, which gives way to 40.
    s.type(UP);
    s.waitfor("2 3 ADD.");
    s.type(LEFT + LEFT + LEFT + LEFT + LEFT + BACKSPACE + "40\r");
    s.shows(" 42");
    s.prompted("Pelmar [2]> ");
    // Ctrl-C drops the line typed so far, and the prompt comes again.
    s.type("7 8");
    s.waitfor("7 8");
    s.type(INTERRUPT);
    s.prompted("Pelmar [2]> ");
    s.type("COUNTSTACK.\r");
    s.shows(" 2");
    s.prompted("Pelmar [3]> ");
    // INPUT's line, shown its prompt by the trace; the line runs, and ADD adds its value.
    s.type("CLEAR TRACE INPUT 1 ADD.\r");
    s.prompted("-> ");
    s.type("40 1 ADD\r");
    s.shows(" 42");
    s.prompted("Pelmar [1]> ");
    // A line that ends with a constant ends it: no shape list is waited for on the next line.
    s.type("CLEAR TRACE INPUT 1 ADD.\r");
    s.prompted("-> ");
    s.type("(1 2)\r");
    s.shows(" 2 3");
    s.prompted("Pelmar [1]> ");
    // QUOTEDIN takes the line as text, as typed.
    s.type("CLEAR TRACE QUOTEDIN.\r");
    s.prompted("-> ");
    s.type("it's (1\r");
    s.waitfor("\nit's (1\r\n");
    s.prompted("Pelmar [1]> ");
    // An interrupt while INPUT waits abandons the sentence.
    s.type("CLEAR 1 2 TRACE INPUT 3.\r");
    s.prompted("-> ");
    s.type("7");
    s.waitfor("7");
    s.type(INTERRUPT);
    s.waitfor("** User interrupt. **");
    s.prompted("Pelmar [2]> ");
    // The Inspect prompt: an empty line lets the 2 run, and BREAK the rest.
    s.type("CLEAR STEP 2 3 ADD.\r");
    s.prompted("Inspect [0]: ");
    s.type("\r");
    s.prompted("Inspect [1]: ");
    s.type("BREAK\r");
    s.shows(" 5");
    s.prompted("Pelmar [1]> ");
    // Every byte from 0x80 up goes to the scanner as typed, also those the editor's map reads as
    // meta keys: the euro sign's second byte, 0x80 alone, 0x88 (a word's deletion), 0x8C (the
    // screen's clearing), 0x9F (a word's copy). The line recalled is the line typed.
    s.type("CLEAR '\xe2\x82\xac' DEASCII.\r");
    s.shows(" 226 130 172");
    s.prompted("Pelmar [1]> ");
    s.type("'q\x80q' DEASCII SHAPE.\r");
    s.shows(" 3");
    s.prompted("Pelmar [2]> ");
    s.type("'a b\x88\x8c\x9f' DEASCII SHAPE.\r");
    s.shows(" 6");
    s.prompted("Pelmar [3]> ");
    s.type(UP + UP + UP + "\r");
    s.shows(" 226 130 172");
    s.prompted("Pelmar [1]> ");
    // A byte of the Latin-1 glyphs goes to the scanner as typed: the high minus.
    s.type("\xaf" "3 1 ADD.\r");
    s.shows(" -2");
    s.prompted("Pelmar [2]> ");
    s.type("6 7 MULTIPLY.\r");
    s.shows(" 42");
    s.prompted("Pelmar [3]> ");
    s.type(END);
    if (int status = s.ended(); status != 0) fail("Ctrl-D ended with " + std::to_string(status), s.seen);
  }
  if (!exists(history)) fail("no history file " + history, "");

  {
    // The next session recalls the lines of the one before: up twice, and down again.
    session s(binary, home, nullptr);
    s.prompted("Pelmar [0]> ");
    s.type(UP);
    s.waitfor("6 7 MULTIPLY.");
    s.type(UP);
    s.waitfor("3 1 ADD.");
    s.type(DOWN);
    s.waitfor("6 7 MULTIPLY.");
    s.type("\r");
    s.shows(" 42");
    s.prompted("Pelmar [1]> ");
    s.type("OFF.\r");
    if (int status = s.ended(); status != 0) fail("OFF ended with " + std::to_string(status), s.seen);
  }

  {
    // A binding in ~/.editrc wins over the byte's insertion: 0x88 (typed as the character it is
    // shown as, in UTF-8) deletes the word before it, the 3.
    std::string bound = std::string(home) + "/bound";
    mkdir(bound.c_str(), 0700);
    if (std::FILE* f = std::fopen((bound + "/.editrc").c_str(), "w")) {
      std::fputs("pelmar:bind \xc2\x88 ed-delete-prev-word\n", f);
      std::fclose(f);
    } else {
      fail("could not write " + bound + "/.editrc", "");
    }
    session s(binary, bound, "");
    s.prompted("Pelmar [0]> ");
    s.type("1 2 3\x88 ADD.\r");
    s.shows(" 3");
    s.prompted("Pelmar [1]> ");
    s.type(END);
    if (int status = s.ended(); status != 0) fail("Ctrl-D ended with " + std::to_string(status), s.seen);
  }

  {
    // With PELMAR_HISTORY empty, nothing is kept: a fresh home stays without a file.
    std::string fresh = std::string(home) + "/fresh";
    mkdir(fresh.c_str(), 0700);
    session s(binary, fresh, "");
    s.prompted("Pelmar [0]> ");
    s.type("1 2 ADD.\r");
    s.shows(" 3");
    s.prompted("Pelmar [1]> ");
    s.type(END);
    if (int status = s.ended(); status != 0) fail("Ctrl-D ended with " + std::to_string(status), s.seen);
    if (exists(fresh + "/.pelmar_history")) fail("a history file with PELMAR_HISTORY empty", "");
  }

  {
    // PELMAR_HISTORY names the file the lines go to, written as each line is typed, and the
    // home's own file is not made.
    std::string elsewhere = std::string(home) + "/elsewhere";
    mkdir(elsewhere.c_str(), 0700);
    typedline(binary, elsewhere, named, "8 9 SUBTRACT.", " -1", "SUBTRACT.");
    if (exists(elsewhere + "/.pelmar_history")) fail("a history file in the home with PELMAR_HISTORY set", "");
  }

  {
    // A session in another home, given the same file, recalls the line from it.
    std::string another = std::string(home) + "/another";
    mkdir(another.c_str(), 0700);
    session s(binary, another, named.c_str());
    s.prompted("Pelmar [0]> ");
    s.type(UP);
    s.waitfor("8 9 SUBTRACT.");
    s.type("\r");
    s.shows(" -1");
    s.prompted("Pelmar [1]> ");
    s.type("OFF.\r");
    if (int status = s.ended(); status != 0) fail("OFF ended with " + std::to_string(status), s.seen);
    if (exists(another + "/.pelmar_history")) fail("a history file in the home with PELMAR_HISTORY set", "");
  }

  {
    // A line typed goes to the end of the file, which keeps its lines beyond the thousand a session
    // recalls; past twice that it is written anew with those recalled, the line typed the last.
    std::string kept = std::string(home) + "/kept_history", added = "5\\0406\\040ADD.\n";
    if (afterline(binary, home, kept, 1500) != historyof(1, 1500) + added)
      fail("a line typed did not go to the end of the history file", contents(kept));
    if (afterline(binary, home, kept, 2000) != historyof(1002, 2000) + added)
      fail("the history file was not trimmed to the lines recalled", contents(kept));
  }

  {
    // Ctrl-C on a line that continues a sentence drops the whole sentence, every line of it, and
    // the scanner starts afresh: the prompt comes back with the stack as it was, and "3 4." shows
    // what it shows in a fresh session. A line that continues a sentence shows "... ".
    session s(binary, home, "");
    s.prompted("Pelmar [0]> ");
    s.type("2 3 ADD\r");
    s.prompted("... ");
    s.type("10");
    s.waitfor("10");
    s.type(INTERRUPT);
    s.prompted("Pelmar [0]> ");
    s.type("COUNTSTACK.\r");
    s.shows(" 0");
    s.prompted("Pelmar [1]> ");
    s.type("CLEAR.\r");
    s.prompted("Pelmar [0]> ");
    // A sentence left open: a constant, a string, a definition, and what follows the end of a
    // sentence on its line. Two lines of it are typed, and Ctrl-C on the third.
    for (const char* opened : {"(1 2", "'it is", "MONADIC 5 ADD", "CLEAR. 5"}) {
      s.type(std::string(opened) + "\r");
      s.prompted("... ");
      s.type("7 (\r");
      s.prompted("... ");
      s.type("8");
      s.waitfor("8");
      s.type(INTERRUPT);
      s.prompted("Pelmar [0]> ");
      s.type("3 4.\r");
      s.shows(" 4");
      s.prompted("Pelmar [2]> ");
      s.type("CLEAR.\r");
      s.prompted("Pelmar [0]> ");
    }
    // INPUT's sentence dropped on a line that continues it abandons the sentence that asked.
    s.type("CLEAR 1 TRACE INPUT 2.\r");
    s.prompted("-> ");
    s.type("'ab\r");
    s.prompted("... ");
    s.type(INTERRUPT);
    s.waitfor("** User interrupt. **");
    s.prompted("Pelmar [1]> ");
    s.type(END);
    if (int status = s.ended(); status != 0) fail("Ctrl-D ended with " + std::to_string(status), s.seen);
  }

  {
    // Two sessions given one history file type in turn: every line of both goes to the file, from
    // the first, which makes it, to those after the other's trimming of it past its limit.
    std::string shared = std::string(home) + "/shared_history";
    session a(binary, home, shared.c_str()), b(binary, home, shared.c_str());
    a.prompted("Pelmar [0]> ");
    b.prompted("Pelmar [0]> ");
    std::string expected = "_HiStOrY_V2_\n";
    auto typein = [&](session& s, const std::string& line, const std::string& kept, const std::string& prompt) {
      s.type(line + "\r");
      s.prompted(prompt);
      expected += kept;
      s.fileholds(shared, expected);
      if (contents(shared) != expected) fail("the shared history file is not as typed", contents(shared));
    };
    typein(a, "1.", "1.\n", "Pelmar [1]> ");
    typein(b, "2.", "2.\n", "Pelmar [1]> ");
    typein(a, "3.", "3.\n", "Pelmar [2]> ");
    typein(b, "4.", "4.\n", "Pelmar [2]> ");
    // 1995 entries more make 1999; A's next line is the 2000th, B's passes the limit, and the
    // file keeps the last thousand, A's line among them; the lines after go to the end of the
    // file that took its place.
    {
      std::string more;
      for (int k = 5; k <= 1999; ++k) more += std::to_string(k) + ".\n";
      std::FILE* f = std::fopen(shared.c_str(), "a");
      if (!f || std::fputs(more.c_str(), f) < 0 || std::fclose(f) != 0) fail("could not add to " + shared, "");
    }
    expected = historyof(1, 1999);
    typein(a, "10 ADD.", "10\\040ADD.\n", "Pelmar [2]> ");
    expected = historyof(1002, 1999) + "10\\040ADD.\n";
    typein(b, "20 ADD.", "20\\040ADD.\n", "Pelmar [2]> ");
    typein(a, "30 ADD.", "30\\040ADD.\n", "Pelmar [2]> ");
    typein(b, "40 ADD.", "40\\040ADD.\n", "Pelmar [2]> ");
    for (session* s : {&a, &b}) {
      s->type(END);
      if (int status = s->ended(); status != 0) fail("Ctrl-D ended with " + std::to_string(status), s->seen);
    }
  }

  {
    // A file that is not a history file is never written: the session says so once, on standard
    // error, and recalls its lines from memory alone.
    std::string foreign = std::string(home) + "/foreign_history";
    const std::string text = "another program's history\nls -l\n";
    if (std::FILE* f = std::fopen(foreign.c_str(), "w")) {
      std::fputs(text.c_str(), f);
      std::fclose(f);
    } else {
      fail("could not write " + foreign, "");
    }
    session s(binary, home, foreign.c_str());
    s.waitfor("is not a history file");
    s.prompted("Pelmar [0]> ");
    s.type("5 6 ADD.\r");
    s.shows(" 11");
    s.prompted("Pelmar [1]> ");
    s.type(UP);
    s.waitfor("5 6 ADD.");
    s.type("\r");
    s.shows(" 11");
    s.prompted("Pelmar [2]> ");
    s.type(END);
    if (int status = s.ended(); status != 0) fail("Ctrl-D ended with " + std::to_string(status), s.seen);
    if (contents(foreign) != text) fail("a file that is not a history file was written", contents(foreign));
    size_t first = s.seen.find("is not a history file");
    if (s.seen.find("is not a history file", first + 1) != std::string::npos)
      fail("said more than once that the file is not a history file", s.seen);
  }

  {
    // Nor is a name that stands for no file at all: a directory, or a pipe, which no session
    // waits on for a writer.
    std::string directory = std::string(home) + "/directory_history", pipe = std::string(home) + "/pipe_history";
    mkdir(directory.c_str(), 0700);
    if (mkfifo(pipe.c_str(), 0600) != 0) fail("could not make " + pipe, "");
    for (const std::string& named : {directory, pipe}) {
      session s(binary, home, named.c_str());
      s.waitfor("is not a history file");
      s.prompted("Pelmar [0]> ");
      s.type("5 6 ADD.\r");
      s.shows(" 11");
      s.prompted("Pelmar [1]> ");
      s.type(END);
      if (int status = s.ended(); status != 0) fail("Ctrl-D ended with " + std::to_string(status), s.seen);
    }
  }

  std::string clean = std::string("rm -rf ") + home;
  if (std::system(clean.c_str()) != 0) fail("could not remove " + std::string(home), "");
  return 0;
}
