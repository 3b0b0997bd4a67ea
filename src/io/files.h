// Files: naming them under the directory constraint, opening them, writing them whole, and the
// file values that OPEN makes.
#pragma once

#include <cstdio>
#include <string>

#include "core/refderef.h"

// 1 when the name stays at or below the start-up directory, 0 when it is absolute or climbs out.
int checkpath(const char* name);

// Whether p is plain character data of rank 0 or 1: 0, or the code to report, notcharacters
// or structured.
int characterdata(const point& p, int notcharacters, int structured);
// Spells the file name that the character value p holds into name. Returns 0, or the code to
// report: notcharacters when p is not plain character data, structured when its rank is 2 or
// more, 720 when the name holds a NUL byte or the directory constraint refuses it.
int filename(const point& p, int notcharacters, int structured, std::string& name);

// Opens a file relative to the directory the interpreter started in, with an fopen mode ("r",
// "r+b", "w", "a"). Under the directory constraint no symbolic link may lead out of that
// directory. None when the file cannot be opened.
FILE* openpath(const char* name, const char* mode);

// The name the value at *top spells, as openfile takes it (706, 707, 720 abandon the sentence).
std::string openfilename(point* instruction, point** top);
// The stream of the file named by the value at *top, which stays on the stack; the counted name
// goes to *name when asked for. 706, 707, 720 and 712 abandon the sentence.
FILE* openfile(point* instruction, point** top, const char* mode, char** name);
// Close or rewind the file of the file value at *top (727, 728 abandon the sentence).
void closefile(point** top, point* instruction);
void rewindfile(point** top, point* instruction);

// A file written whole or not at all: the text goes to a new temporary file in the target's
// directory, which replaces the target only when every write has succeeded. A symbolic link
// is followed (at most MAXLINKS of them), so that the file it names is replaced; a target that
// is not a regular file (a device, a FIFO) is written directly.
class wholefile {
 public:
  explicit wholefile(const char* name);
  ~wholefile();
  wholefile(const wholefile&) = delete;
  wholefile& operator=(const wholefile&) = delete;

  // None when the temporary file could not be made.
  FILE* stream() const { return out; }
  // Flushes, closes and renames over the target; false when anything failed, the target then
  // being as it was.
  bool commit();

 private:
  static constexpr int MAXLINKS = 40;
  int directory = -1;
  std::string target, temporary;
  FILE* out = nullptr;
  bool direct = false;  // writing into the target itself
};

// The terminal, program files, workspaces and file values: the folder's instructions, as the
// entry installs them after the machine's and the arrays' (installfolders, environment.h).
void installinputoutput();
void installterminal();
void installworkspace();
