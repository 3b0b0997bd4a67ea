// Standard input at a terminal: a line at a time through a line editor, which edits within the
// line and recalls the lines of this session and of earlier ones, and then a byte at a time to
// whichever reader asks, as from any stream. Every reader of standard input (the scanner, INPUT,
// QUOTEDIN, WAIT, the Inspect prompt) takes its bytes through inputbyte, and every prompt goes
// out through prompt, so that the editor can draw it again as the line is edited.
#pragma once

#include <cstdio>

// Turns the editor on when standard input and output are both terminals, and reads the history
// kept between sessions: the file PELMAR_HISTORY names, ~/.pelmar_history when it is unset, none
// when it is empty. Quiet, the continuation prompt is not shown. Once, at start-up; without it
// every stream is read as it stands.
void startlineeditor(bool quiet);

// The next byte of `in`, EOF at its end: of the line the editor read while the editor is on and
// `in` is standard input, of the stream itself otherwise.
int inputbyte(FILE* in);

// Takes back a byte inputbyte gave, the last one given first, for the next reader of `in`.
void unreadbyte(int c, FILE* in);

// Whether `in` has ended or failed (the editor's end: Ctrl-D at an empty line).
bool inputended(FILE* in);

// Writes a prompt to standard output. While the editor is on and has no byte of a line left, the
// prompt's last line is held back and shown by the editor as it reads the next line.
void prompt(const char* text);

// Whether `in` is read through the editor.
bool lineedited(FILE* in);

// For a reader of standard input through the editor that waits as an instruction, where an
// interrupt is reported: reads a line when none is left. True once a byte (or the end of the
// input) is there to be read; false when an interrupt dropped the line being typed, the
// interrupt left for the caller to report.
bool awaitedline();

// The code inputbyte unwinds a translation with when an interrupt drops the sentence it reads.
constexpr int DROPPEDSENTENCE = -2;

// A translation's reading of a sentence from `in`, from its start to its end. While the editor
// reads it, a line that continues the sentence (once a byte other than a blank has been handed
// out) shows the continuation prompt, and an interrupt while such a line is typed drops the whole
// sentence: inputbyte throws pelmar_error{DROPPEDSENTENCE}, and nothing of the sentence is to be
// run or read on.
class sentencereading {
 public:
  explicit sentencereading(FILE* in);
  ~sentencereading();
  sentencereading(const sentencereading&) = delete;
  sentencereading& operator=(const sentencereading&) = delete;

 private:
  bool edited;
};

// The signal that dropped the sentence the last translation read; 0 when none did.
int droppedby();
