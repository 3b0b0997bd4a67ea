// File names under the directory constraint, opening beneath the start-up directory, files
// written whole, and whole runs of the interpreter where a shell must prepare the directory.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "io/files.h"
#include "machine/machine.h"

namespace {

point characters(const std::string& text, int32_t rank = 1) {
  point p{};
  p.rank = rank;
  p.flags = HASASCII;
  p.flags |= rank == 0 ? uint32_t{ISSCALAR} : uint32_t{ISVECTOR};
  if (text.empty()) p.flags |= ISEMPTY;
  p.elements = static_cast<uint32_t>(text.size());
  if (!text.empty()) p.data_pointer = newdata(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    p.data_pointer[i].kind = ASCII;
    p.data_pointer[i].ascii = static_cast<unsigned char>(text[i]);
  }
  return p;
}

void drop(point& p) { release(p.data_pointer); }

std::string contents(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void put(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// The directory constraint switched for one test and back afterwards.
struct constraint {
  uint8_t before = interp.constraindirectories;
  explicit constraint(uint8_t on) { interp.constraindirectories = on; }
  ~constraint() { interp.constraindirectories = before; }
};

// A fresh directory below the test's working directory, which is where files are opened from.
struct scratchdir {
  std::string path;
  scratchdir() {
    char name[] = "files_test_XXXXXX";
    path = mkdtemp(name);
  }
  ~scratchdir() { std::system(("rm -rf '" + path + "'").c_str()); }
  std::string operator/(const std::string& name) const { return path + "/" + name; }
  int count() const {
    int n = 0;
    for (const auto& line : listing()) n += !line.empty();
    return n;
  }
  std::vector<std::string> listing() const {
    std::vector<std::string> names;
    FILE* ls = popen(("ls -A '" + path + "'").c_str(), "r");
    char line[4096];
    while (std::fgets(line, sizeof line, ls)) names.emplace_back(line);
    pclose(ls);
    return names;
  }
};

TEST(CheckPath, TheLexicalRules) {
  struct row {
    const char* name;
    int allowed;
  } rows[] = {
      {"x", 1},          {"", 1},           {"a/b/c", 1},       {"./x", 1},
      {"a//b", 1},       {"a/", 1},         {"a/../b", 1},      {"a/..", 1},
      {"a/../b/c/../d", 1}, {".../x", 1},   {"...", 1},         {"..a", 1},
      {"a..", 1},        {"a/./../b", 1},   {"/", 0},           {"/etc/passwd", 0},
      {"..", 0},         {"../x", 0},       {"./../x", 0},      {"a/../..", 0},
      {"a/../../x", 0},  {"a/b/../../..", 0}, {".//..", 0},     {"a/../../", 0},
  };
  for (const row& r : rows) EXPECT_EQ(checkpath(r.name), r.allowed) << r.name;
}

TEST(FileName, CharacterValuesSpellTheName) {
  constraint on(1);
  std::string name;
  point v = characters("dir/f.txt");
  EXPECT_EQ(filename(v, 1, 2, name), 0);
  EXPECT_EQ(name, "dir/f.txt");
  drop(v);
  point s = characters("x", 0);
  EXPECT_EQ(filename(s, 1, 2, name), 0);
  EXPECT_EQ(name, "x");
  drop(s);
  point e = characters("");
  EXPECT_EQ(filename(e, 1, 2, name), 0);
  EXPECT_EQ(name, "");
}

TEST(FileName, WhatCannotNameAFile) {
  constraint on(1);
  std::string name;
  point number = summation;
  number.flags = ISSCALAR | HASINTEGER;
  number.data_pointer = newdata(1);
  number.data_pointer[0].kind = INTEGER;
  EXPECT_EQ(filename(number, 1, 2, name), 1);
  drop(number);

  point matrix = characters("abcd", 2);
  EXPECT_EQ(filename(matrix, 1, 2, name), 2);
  drop(matrix);

  // A nested value may carry HASASCII for its items: it is no character data all the same.
  point nested = characters("ab");
  nested.flags |= STRUCTURED;
  EXPECT_EQ(filename(nested, 1, 2, name), 1);
  nested.flags &= ~STRUCTURED;
  nested.data_pointer[1].kind = SUBARRAY;
  EXPECT_EQ(filename(nested, 1, 2, name), 1);
  nested.data_pointer[1].kind = ASCII;
  point mixed = characters("ab");
  mixed.flags |= COMPLEXED;
  EXPECT_EQ(filename(mixed, 1, 2, name), 1);
  drop(mixed);
  drop(nested);

  point nul = characters(std::string("ok\0/../../etc", 13));
  EXPECT_EQ(filename(nul, 1, 2, name), 720);
  {
    constraint off(0);
    EXPECT_EQ(filename(nul, 1, 2, name), 720);  // a NUL would open another file than named
  }
  drop(nul);

  for (const char* refused : {"/etc/passwd", "../x", "a/../.."}) {
    point p = characters(refused);
    EXPECT_EQ(filename(p, 1, 2, name), 720) << refused;
    constraint off(0);
    EXPECT_EQ(filename(p, 1, 2, name), 0) << refused;
    drop(p);
  }
}

TEST(OpenPath, NoSymbolicLinkLeadsOutWhileConstrained) {
  scratchdir d;
  put(d / "inside", "text");
  ASSERT_EQ(symlink("/etc", (d / "out").c_str()), 0);
  ASSERT_EQ(symlink("/etc/hostname", (d / "outfile").c_str()), 0);
  ASSERT_EQ(symlink("inside", (d / "near").c_str()), 0);
  ASSERT_EQ(symlink("../../", (d / "up").c_str()), 0);
  {
    constraint on(1);
    for (const char* name : {"out/hostname", "outfile", "up/etc/hostname"})
      EXPECT_EQ(openpath((d / name).c_str(), "r"), nullptr) << name;
    EXPECT_EQ(openpath((d / "out/new").c_str(), "w"), nullptr);
    FILE* near = openpath((d / "near").c_str(), "r");
    ASSERT_NE(near, nullptr);
    std::fclose(near);
  }
  constraint off(0);
  FILE* out = openpath((d / "outfile").c_str(), "r");
  ASSERT_NE(out, nullptr);
  std::fclose(out);
}

TEST(OpenPath, ModesAndDirectories) {
  constraint on(1);
  scratchdir d;
  EXPECT_EQ(openpath((d / "none").c_str(), "r+b"), nullptr);  // never creates
  EXPECT_EQ(openpath(d.path.c_str(), "r"), nullptr);          // a directory holds no text
  FILE* a = openpath((d / "log").c_str(), "a");
  ASSERT_NE(a, nullptr);
  std::fputs("one", a);
  std::fclose(a);
  a = openpath((d / "log").c_str(), "a");
  std::fputs("two", a);
  std::fclose(a);
  EXPECT_EQ(contents(d / "log"), "onetwo");
}

TEST(WholeFile, ReplacesTheTargetOnlyWhenCommitted) {
  constraint on(1);
  scratchdir d;
  put(d / "t", "old");
  chmod((d / "t").c_str(), 0640);
  {
    wholefile w((d / "t").c_str());
    ASSERT_NE(w.stream(), nullptr);
    std::fputs("new", w.stream());
    EXPECT_EQ(contents(d / "t"), "old");
    ASSERT_TRUE(w.commit());
  }
  EXPECT_EQ(contents(d / "t"), "new");
  struct stat st;
  stat((d / "t").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  {
    wholefile w((d / "t").c_str());
    std::fputs("abandoned", w.stream());
  }
  EXPECT_EQ(contents(d / "t"), "new");
  EXPECT_EQ(d.count(), 1);  // no temporary is left behind
}

TEST(WholeFile, NamesThatCannotBeWritten) {
  constraint on(1);
  scratchdir d;
  mkdir((d / "sub").c_str(), 0755);
  for (std::string name : {d / "missing/t", d / "sub", d / "sub/..", d / "sub/", d / "."}) {
    wholefile w(name.c_str());
    if (w.stream()) std::fputs("x", w.stream());
    EXPECT_FALSE(w.commit()) << name;
  }
  EXPECT_EQ(d.count(), 1);
}

// A link is followed to the file it names, also a dangling one, and stays a link; a link the
// constraint would not let a reader follow is refused for writing too.
TEST(WholeFile, ALinkIsFollowedAndKept) {
  constraint on(1);
  scratchdir d;
  mkdir((d / "sub").c_str(), 0755);
  put(d / "sub/real", "old");
  symlink("sub/real", (d / "link").c_str());
  symlink("link", (d / "second").c_str());
  symlink("sub/new", (d / "dangling").c_str());
  symlink("/tmp", (d / "outside").c_str());
  for (auto [name, file] : {std::pair{"link", "sub/real"}, std::pair{"second", "sub/real"},
                            std::pair{"dangling", "sub/new"}}) {
    wholefile w((d / name).c_str());
    ASSERT_NE(w.stream(), nullptr) << name;
    std::fputs(name, w.stream());
    ASSERT_TRUE(w.commit()) << name;
    EXPECT_EQ(contents(d / file), name);
    struct stat st;
    ASSERT_EQ(lstat((d / name).c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << name;
  }
  wholefile w((d / "outside/x").c_str());
  EXPECT_FALSE(w.commit());
}

// A FIFO is written into, not replaced; without a reader it refuses at once instead of waiting.
TEST(WholeFile, AFifoIsWrittenDirectly) {
  constraint on(1);
  scratchdir d;
  ASSERT_EQ(mkfifo((d / "fifo").c_str(), 0644), 0);
  {
    wholefile w((d / "fifo").c_str());
    EXPECT_FALSE(w.commit());
  }
  FILE* reader = std::fopen((d / "fifo").c_str(), "r+");  // keeps the FIFO open for reading
  ASSERT_NE(reader, nullptr);
  {
    wholefile w((d / "fifo").c_str());
    ASSERT_NE(w.stream(), nullptr);
    std::fputs("through", w.stream());
    EXPECT_TRUE(w.commit());
  }
  char text[16] = {};
  EXPECT_EQ(read(fileno(reader), text, sizeof text - 1), 7);
  EXPECT_STREQ(text, "through");
  std::fclose(reader);
  struct stat st;
  ASSERT_EQ(stat((d / "fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(d.count(), 1);
}

TEST(WholeFile, AFailedWriteKeepsTheOldFile) {
  constraint on(1);
  scratchdir d;
  put(d / "t", "old");
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit before;
  getrlimit(RLIMIT_FSIZE, &before);
  rlimit small = before;
  small.rlim_cur = 100;
  setrlimit(RLIMIT_FSIZE, &small);
  bool committed;
  {
    wholefile w((d / "t").c_str());
    ASSERT_NE(w.stream(), nullptr);
    for (int i = 0; i < 1000; ++i) std::fputs("0123456789", w.stream());
    committed = w.commit();
  }
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, SIG_DFL);
  EXPECT_FALSE(committed);
  EXPECT_EQ(contents(d / "t"), "old");
  EXPECT_EQ(d.count(), 1);
}

TEST(WholeFile, AReadOnlyDirectoryKeepsTheOldFile) {
  constraint on(1);
  scratchdir d;
  chmod(d.path.c_str(), 0755);
  put(d / "t", "old");
  chmod((d / "t").c_str(), 0666);
  chmod(d.path.c_str(), 0555);
  // The superuser writes anywhere: the check needs an ordinary user's rights.
  bool dropped = geteuid() == 0 && seteuid(65534) == 0;
  if (geteuid() == 0) GTEST_SKIP() << "cannot give up the superuser's rights";
  bool committed;
  {
    wholefile w((d / "t").c_str());
    if (w.stream()) std::fputs("new", w.stream());
    committed = w.commit();
  }
  if (dropped) {
    ASSERT_EQ(seteuid(0), 0);
  }
  chmod(d.path.c_str(), 0755);
  EXPECT_FALSE(committed);
  EXPECT_EQ(contents(d / "t"), "old");
}

// ---- Whole runs ----

// The interpreter, built beside these tests.
std::string interpreter() {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string path(self, n > 0 ? static_cast<size_t>(n) : 0);
  return path.substr(0, path.rfind('/')) + "/pelmar";
}

// Runs the interpreter quietly in the directory with the given input; its standard output.
std::string run(const scratchdir& d, const std::string& input, const std::string& environment = "",
                const std::string& options = "-q") {
  put(d / ".input", input);
  std::string command = "cd '" + d.path + "' && " + environment + " '" + interpreter() + "' " +
                        options + " < .input 2> .errors | grep -v '^--- Spent'";
  FILE* p = popen(command.c_str(), "r");
  std::string out;
  char buffer[4096];
  for (size_t k; (k = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, k);
  pclose(p);
  return out;
}

TEST(Runs, SaveThenLoadInANewRunGivesTheSameState) {
  scratchdir d;
  if (access(interpreter().c_str(), X_OK) != 0) GTEST_SKIP() << "no interpreter built";
  run(d, "42 @_x SET 'q''uote' @_s SET 1 2.5 'it''s' 'ws' SAVE.\n");
  std::string saved = contents(d / "ws");
  std::string out = run(d, "'ws' LOAD '' DUMPSTACK _x _s '' DUMPSTACK 'ws2' SAVE.\n");
  EXPECT_NE(out.find(" 1\n 2.5\n 'it''s'\n.\n"), std::string::npos) << out;
  EXPECT_NE(out.find(" 42\n 'q''uote'\n.\n"), std::string::npos) << out;
  std::string again = run(d, "'ws' LOAD 'ws2' SAVE.\n");
  EXPECT_EQ(contents(d / "ws2"), saved);
}

TEST(Runs, EditHandsTheValueToTheEditorAndRunsWhatComesBack) {
  scratchdir d;
  if (access(interpreter().c_str(), X_OK) != 0) GTEST_SKIP() << "no interpreter built";
  // The editor sees the value in source form and one argument, however odd the file name.
  put(d / "ed", "#!/bin/sh\n[ $# -eq 1 ] || exit 9\nprintf \"%s 7\\n\" \"$(cat \"$1\")\" > \"$1\"\n");
  put(d / "fails", "#!/bin/sh\nexit 3\n");
  chmod((d / "ed").c_str(), 0755);
  chmod((d / "fails").c_str(), 0755);
  // Temporary files go to the scratch directory, where what is left behind can be seen.
  std::string editor = "TMPDIR=\"$PWD\" EDITOR=\"$PWD/ed\"";
  EXPECT_EQ(run(d, "'a''b' EDIT '' DUMPSTACK.\n", editor), " 'a''b'\n 7\n.\n\n\n 7\n\n");
  EXPECT_EQ(run(d, "'xy' TEXTEDIT '' DUMPSTACK.\n", editor), " 'xy 7'\n.\n\n\nxy 7\n\n");
  // A failing editor keeps the value.
  EXPECT_EQ(run(d, "'kept' EDIT.\n'' DUMPSTACK.\n", "TMPDIR=\"$PWD\" EDITOR=\"$PWD/fails\""),
            " 'kept'\n.\n\n\nkept\n\n");
  EXPECT_NE(contents(d / ".errors").find("710 - cannot open the file to READ."), std::string::npos);
  // An edited text whose sentence is abandoned still takes the temporary file with it.
  put(d / "abandons", "#!/bin/sh\necho '3 CLOSE' > \"$1\"\n");
  chmod((d / "abandons").c_str(), 0755);
  run(d, "'gone' EDIT.\n", "TMPDIR=\"$PWD\" EDITOR=\"$PWD/abandons\"");
  EXPECT_NE(contents(d / ".errors").find("727 - "), std::string::npos);
  for (const std::string& name : d.listing())
    EXPECT_NE(name.rfind("pelmar", 0), 0u) << "an edited file was left behind: " << name;
}

// The writers of source form, each as a sentence around a value "%v": its code when it refuses,
// whether the value stands on the stack under the name, whether the bindings are written, and
// the word that reads its file back.
struct sourcewriter {
  const char *name, *sentence, *refusal;
  bool stacked, bound;
  const char* reader;
};
const sourcewriter sourcewriters[] = {
    {"WRITE", "%v 't' WRITE.", "711 - cannot open the file to WRITE to.", true, false, "READ"},
    {"APPEND", "%v 't' APPEND.", "712 - cannot open the file requested.", true, false, "READ"},
    {"SAVE", "%v 't' SAVE.", "713 - cannot open the file to SAVE to.", true, true, "LOAD"},
    {"REMEMBER", "'t' REMEMBER.", "726 - cannot open the file to REMEMBER to.", false, true, "READ"},
    {"DUMPSTACK", "%v 't' DUMPSTACK.", "723 - cannot open file to DUMP the STACK to.", true, false,
     "READ"},
};

std::string withvalue(std::string sentence, const std::string& value) {
  for (size_t at; (at = sentence.find("%v")) != std::string::npos;) sentence.replace(at, 2, value);
  return sentence;
}

// Values whose source form would not read back: a vector constant holds no function or address,
// so the write is refused whole, the old file and the operands kept.
TEST(Runs, ValuesHoldingInstructionsBelowTheTopAreNotWritten) {
  if (access(interpreter().c_str(), X_OK) != 0) GTEST_SKIP() << "no interpreter built";
  const char* values[] = {
      "MARK 1 MONADIC 1 ADD ; COLLECT",
      "(1 2) MONADIC DISCARD MONADIC 1 ADD ; ; EACH",
      "(1 2) (1 1 1) MONADIC DISCARD MONADIC 1 ADD ; ; MASK",
      "MARK 1 @a COLLECT",
      "MARK 1 MARK 2 MARK 3 MONADIC 1 ADD ; COLLECT COLLECT COLLECT",
      "MONADIC 1 ADD ; ENCLOSE",
  };
  const std::string old = "'old' text\n\x01 kept byte for byte";
  for (const sourcewriter& w : sourcewriters)
    for (const char* value : values) {
      scratchdir d;
      put(d / "t", old);
      std::string out = run(d, withvalue("%v @v SET.\n", value) + withvalue(w.sentence, "v") +
                                   "\nCOUNTSTACK.\nDISCARD 't' EXACTMATCH.\nDISCARD v EXACTMATCH.\n");
      std::string kept = w.stacked ? "\n 2\n\n T\n\n T\n\n" : "\n 1\n\n T\n\n";
      EXPECT_TRUE(out.ends_with(kept)) << w.name << " of " << value << ":" << out;
      EXPECT_NE(contents(d / ".errors").find(w.refusal), std::string::npos) << w.name << " of " << value;
      EXPECT_EQ(contents(d / "t"), old) << w.name << " of " << value;
      EXPECT_EQ(d.count(), 3) << w.name << " of " << value << ": a file was left behind";
    }
}

// A function or an address at the top level is written, reads back as itself (the function
// computes as before; its source form written again is the same text) and keeps its binding.
TEST(Runs, AFunctionOrAnAddressAtTheTopLevelReadsBack) {
  if (access(interpreter().c_str(), X_OK) != 0) GTEST_SKIP() << "no interpreter built";
  struct cell {
    const char *value, *onstack, *bound;
  };
  const cell cells[] = {
      {"MONADIC 1 ADD ;", "5 SWAP EXECUTE 6 EXACTMATCH", "5 v EXECUTE 6 EXACTMATCH"},
      {"@a", "@a EXACTMATCH", "v @a EXACTMATCH"},
  };
  for (const sourcewriter& w : sourcewriters)
    for (const cell& c : cells) {
      scratchdir d;
      run(d, withvalue("%v @v SET.\n", c.value) + withvalue(w.sentence, c.value) + "\n");
      std::string again = withvalue(w.sentence, "");
      again.replace(again.find("'t'"), 3, "'again'");
      std::string check = std::string(w.stacked ? c.onstack : "") + (w.stacked && w.bound ? " " : "") +
                          (w.bound ? c.bound : "") + (w.stacked && w.bound ? " AND" : "");
      // The names read back are known to the sentences that follow the reading one.
      std::string out = run(d, "'t' " + std::string(w.reader) + ".\n" +
                                   again.substr(0, again.size() - 1) + " " + check + ".\n");
      EXPECT_TRUE(out.ends_with("\n T\n\n")) << w.name << " of " << c.value << ":" << out;
      EXPECT_EQ(contents(d / ".errors"), "") << w.name << " of " << c.value;
      EXPECT_FALSE(contents(d / "t").empty()) << w.name << " of " << c.value;
      EXPECT_EQ(contents(d / "again"), contents(d / "t")) << w.name << " of " << c.value;
    }
}

// EDIT hands over no value whose text would not give it back: the editor is not started.
TEST(Runs, EditRefusesAValueHoldingAFunctionAndKeepsIt) {
  scratchdir d;
  if (access(interpreter().c_str(), X_OK) != 0) GTEST_SKIP() << "no interpreter built";
  put(d / "ed", "#!/bin/sh\ntouch \"$PWD/ran\"\necho 42 > \"$1\"\n");
  chmod((d / "ed").c_str(), 0755);
  std::string editor = "TMPDIR=\"$PWD\" EDITOR=\"$PWD/ed\"";
  std::string out = run(d, "MARK 1 MONADIC 1 ADD ; COLLECT @v SET v EDIT.\nCOUNTSTACK.\nDISCARD v EXACTMATCH.\n",
                        editor);
  EXPECT_TRUE(out.ends_with("\n 1\n\n T\n\n")) << out;
  EXPECT_NE(contents(d / ".errors").find("711 - cannot open the file to WRITE to."), std::string::npos);
  EXPECT_NE(access((d / "ran").c_str(), F_OK), 0) << "the editor was started";
  // A function on its own is handed over and comes back.
  EXPECT_TRUE(run(d, "MONADIC 1 ADD ; EDIT 5 SWAP EXECUTE.\n", "EDITOR=true").ends_with("\n 6\n\n"));
}

// TEXTEDIT takes back what the editor left, less a final line end only.
TEST(Runs, TextEditKeepsTheTextWhole) {
  scratchdir d;
  if (access(interpreter().c_str(), X_OK) != 0) GTEST_SKIP() << "no interpreter built";
  put(d / "unchanged", "#!/bin/sh\nexit 0\n");
  put(d / "lineend", "#!/bin/sh\nprintf '\\n' >> \"$1\"\n");
  put(d / "newtext", "#!/bin/sh\nprintf 'new\\ntext' > \"$1\"\n");
  put(d / "newline", "#!/bin/sh\nprintf 'new line\\n\\n' > \"$1\"\n");
  put(d / "emptied", "#!/bin/sh\n: > \"$1\"\n");
  for (const char* editor : {"unchanged", "lineend", "newtext", "newline", "emptied"})
    chmod((d / editor).c_str(), 0755);
  struct edit {
    const char *before, *editor, *after;
  };
  const edit edits[] = {
      {"'abc'", "unchanged", " 'abc'"},   {"'abc'", "lineend", " 'abc'"},
      {"(1 2)", "unchanged", " ' 1 2'"},  {"(1 2)", "lineend", " ' 1 2'"},
      {"'a'", "unchanged", " 'a'"},       {"'abc'", "newtext", " 'new\ntext'"},
      {"", "newtext", " 'new\ntext'"},    {"'abc'", "newline", " 'new line\n'"},
      {"'abc'", "emptied", " #NIL"},
  };
  for (const edit& e : edits) {
    std::string editor = "TMPDIR=\"$PWD\" EDITOR=\"$PWD/" + std::string(e.editor) + "\"";
    std::string out = run(d, std::string(e.before) + " TEXTEDIT '' DUMPSTACK.\n", editor);
    EXPECT_EQ(out.substr(0, out.find("\n.\n")), e.after) << e.before << " by " << e.editor;
  }
  EXPECT_TRUE(run(d, "'abc' TEXTEDIT SHAPE.\n", "EDITOR=true").ends_with("\n 3\n\n"));
}

TEST(Runs, ASymbolicLinkOutIsRefusedUnlessUnconstrained) {
  scratchdir d;
  if (access(interpreter().c_str(), X_OK) != 0) GTEST_SKIP() << "no interpreter built";
  // One file per process: the test also runs inside the whole suite's process at the same time.
  std::string outside = "/tmp/pelmar_files_test_outside." + std::to_string(getpid());
  put(outside, "'outside'.\n");
  ASSERT_EQ(symlink(outside.c_str(), (d / "link").c_str()), 0);
  run(d, "'link' READ.\n");
  EXPECT_NE(contents(d / ".errors").find("710 - cannot open the file to READ."), std::string::npos);
  EXPECT_NE(run(d, "'link' READ.\n", "", "-q -u").find("outside"), std::string::npos);
  std::remove(outside.c_str());
}

}  // namespace

// An interrupt while SLEEP or INPUT waits abandons the sentence at once; the next one runs.
// The script waits on events, not on time: the interrupt is sent once the sentence has written
// its mark (what follows in that sentence is the wait, and an interrupt just before it is
// honoured all the same), and the next sentence once the interrupt has been reported. The bounds
// of a minute only keep a broken interpreter from holding the test forever.
TEST(Runs, AnInterruptEndsTheWait) {
  scratchdir d;
  if (access(interpreter().c_str(), X_OK) != 0) GTEST_SKIP() << "no interpreter built";
  auto waitfor = [](const std::string& event) {
    return "for i in $(seq 1200); do " + event + " && break; sleep 0.05; done; ";
  };
  for (const char* waiting : {"30 SLEEP.", "INPUT."}) {
    std::string script = "cd '" + d.path + "' && rm -f in ready && mkfifo in && ('" +
                         interpreter() + "' -q < in > out 2>&1 & pid=$!; exec 3> in; " +
                         "printf \"'x' 'ready' TEXTWRITE DISCARD " + waiting + "\\n\" >&3; " +
                         waitfor("[ -e ready ]") + "kill -INT $pid; " +
                         waitfor("grep -q 'User interrupt' out") +
                         "printf '8.\\n' >&3; exec 3>&-; wait $pid)";
    ASSERT_EQ(std::system(script.c_str()), 0) << waiting;
    std::string out = contents(d / "out");
    EXPECT_NE(out.find("** User interrupt. **"), std::string::npos) << waiting << out;
    EXPECT_NE(out.find("\n 8\n"), std::string::npos) << waiting << out;
  }
}
