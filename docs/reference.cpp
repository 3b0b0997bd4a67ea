// Writes the reference of the vocabulary (docs/reference.md) to standard output: the spellings of
// every line of the vocabulary (translator/keywords.cpp) and the instruction each one writes
// (core/instructions.def), with the texts of docs/words.txt and the messages of the errors they
// name, with its notes on them, and the command-line options. It fails, naming them, when a line of the vocabulary has no
// text, when a text names no line, when a text names an error without a message, when the
// introduction leaves out an error that any word may report, when an entry's stack effect takes
// fewer operands than its instruction's class check demands, and where an entry's errors leave
// out what the instruction tables show (see checkentry).
//
//   build/reference docs/words.txt > docs/reference.md
//   build/reference --probes docs/words.txt   (the words whose errors the test finds by running)
//
// The format of words.txt is described at its top.
#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/exception.h"
#include "core/instructions.h"
#include "machine/instructionset.h"
#include "translator/keywords.h"
#include "environment.h"

namespace {

struct entry {
  std::string key;
  std::string words;   // the spellings of a scanner entry ("~" lines), as written
  std::string option;  // a command-line option ("-" lines), as written
  std::string effect;  // what it takes from the stack and what it leaves
  std::string fallback;  // an option's default
  int code = 0;          // an error whose row of the error table the text annotates ("error N")
  std::vector<std::string> text;
  std::vector<int> errors;
  int line = 0;
};

struct family {
  std::string title;
  std::vector<std::string> introduction;
  std::vector<entry> entries;
};

struct document {
  std::vector<std::string> preamble;
  std::vector<family> families;
};

bool failed = false;

void complain(const std::string& what) {
  std::cerr << "reference: " << what << "\n";
  failed = true;
}

bool letters(const std::string& word) {
  if (word.empty()) return false;
  for (char c : word)
    if (!std::isalpha(static_cast<unsigned char>(c)) && c != '_' && c != ' ' && c != '*')
      return false;
  return std::isalpha(static_cast<unsigned char>(word[0]));
}

// The name a line of the vocabulary goes by: its instruction's name when that is one of its
// spellings, else its first spelling of letters, else its first spelling.
std::string key(const wordentry& e) {
  for (const char* const* w = e.words; *w; ++w)
    if (std::strcmp(*w, Instructions[e.opcode]) == 0) return *w;
  for (const char* const* w = e.words; *w; ++w)
    if (letters(*w)) return *w;
  return e.words[0];
}

std::string trim(const std::string& s) {
  size_t from = s.find_first_not_of(" \t");
  if (from == std::string::npos) return "";
  return s.substr(from, s.find_last_not_of(" \t") - from + 1);
}

document parse(std::istream& in) {
  document d;
  std::string line;
  entry* current = nullptr;
  for (int n = 1; std::getline(in, line); ++n) {
    if (line.rfind("//", 0) == 0) continue;
    if (line.rfind("## ", 0) == 0) {
      d.families.push_back({line.substr(3), {}, {}});
      current = nullptr;
      continue;
    }
    if (d.families.empty()) {
      d.preamble.push_back(line);
      continue;
    }
    if (trim(line).empty()) continue;
    if (line[0] != ' ') {
      entry e;
      e.line = n;
      if (line.rfind("~ ", 0) == 0)
        e.words = line.substr(2);
      else if (line[0] == '-')
        e.option = line;
      else if (line.rfind("error ", 0) == 0)
        e.code = std::atoi(line.c_str() + 6);
      else
        e.key = line;
      d.families.back().entries.push_back(e);
      current = &d.families.back().entries.back();
      continue;
    }
    std::string t = trim(line);
    if (!current) {
      d.families.back().introduction.push_back(t);
      continue;
    }
    if (t.rfind("errors:", 0) == 0) {
      std::istringstream codes(t.substr(7));
      for (int code; codes >> code;) current->errors.push_back(code);
    } else if (!current->option.empty() && t.rfind("default:", 0) == 0) {
      current->fallback = trim(t.substr(8));
    } else if (current->effect.empty() && current->option.empty() && !current->code) {
      current->effect = t;
    } else {
      current->text.push_back(t);
    }
  }
  return d;
}

// A spelling as a code span: Latin-1 bytes become their characters, and a spelling holding any
// of them is followed by its bytes, since several of those characters are hard to tell apart or
// invisible.
std::string spelling(const std::string& word) {
  std::string shown;
  bool glyphs = false;
  for (unsigned char c : word) {
    if (c < 0x80) {
      shown += static_cast<char>(c);
      continue;
    }
    glyphs = true;
    shown += static_cast<char>(0xC0 | c >> 6);
    shown += static_cast<char>(0x80 | (c & 0x3F));
  }
  bool backquote = shown.find('`') != std::string::npos;
  std::string span = backquote ? "`` " + shown + " ``" : "`" + shown + "`";
  if (!glyphs) return span;
  std::string bytes;
  for (unsigned char c : word) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%s%02X", bytes.empty() ? "" : " ", c);
    bytes += hex;
  }
  return span + " (" + bytes + ")";
}

std::string words(const wordentry& e) {
  std::string all;
  for (const char* const* w = e.words; *w; ++w) {
    if (!all.empty()) all += ' ';
    all += spelling(*w);
  }
  switch (e.gap) {
    case wordgap::optional: return all + " (the blanks may be left out)";
    case wordgap::quoted: return all + " (the parts may also be separated by `\"` or `|`)";
    default: return all;
  }
}

// Lines of text joined into one paragraph.
std::string paragraph(const std::vector<std::string>& lines) {
  std::string joined;
  for (const std::string& l : lines) joined += (joined.empty() ? "" : " ") + l;
  return joined;
}

std::string anchor(int code) {
  std::string n = std::to_string(code);
  return "[" + n + "](#error-" + n + ")";
}

// The message of an error without its leading number.
std::string message(int code) {
  std::string text = errors(code);
  std::string number = std::to_string(code) + " - ";
  if (text.rfind(number, 0) == 0) text = text.substr(number.size());
  for (char& c : text)
    if (c == '\n') c = ' ';
  return text;
}

// The codes without a message of their own share the farewell text of 999.
bool hasmessage(int code) { return std::string(errors(code)) != errors(999); }

// The anchor a heading gets: its letters and digits in lower case, blanks as hyphens.
std::string link(const std::string& title) {
  std::string l;
  for (char c : title) {
    if (std::isalnum(static_cast<unsigned char>(c)))
      l += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    else if (c == ' ' || c == '-')
      l += '-';
  }
  return l;
}

class writer {
 public:
  // With `probes`, the tool writes instead of the reference the list of the entries whose errors
  // tests/reference.sh finds by running them (see probe).
  explicit writer(bool probes) : probes_(probes) {
    for (const wordentry& e : ::vocabulary())
      if (!vocabulary_.emplace(key(e), &e).second)
        complain("two lines of the vocabulary go by " + key(e));
  }

  void write(const document& d) {
    for (const std::string& line : d.preamble) {
      out_ << line << "\n";
      // The errors the preamble links to are listed as well.
      for (size_t at = line.find("#error-"); at != std::string::npos;
           at = line.find("#error-", at + 1))
        cited_.insert(std::atoi(line.c_str() + at + 7));
    }
    // The family of that title holds the notes of the error table, which closes the reference.
    const family* errors = nullptr;
    out_ << "## Contents\n\n";
    for (const family& f : d.families)
      if (f.title != ERRORS) out_ << "- [" << f.title << "](#" << link(f.title) << ")\n";
    out_ << "- [" << ERRORS << "](#" << link(ERRORS) << ")\n";
    for (const family& f : d.families) {
      if (f.title == ERRORS) {
        errors = &f;
        continue;
      }
      out_ << "\n## " << f.title << "\n";
      if (!f.introduction.empty()) out_ << "\n" << paragraph(f.introduction) << "\n";
      bool structural = probedfamily(f.title);
      for (const entry& e : f.entries) write(e, structural);
    }
    for (const auto& [k, e] : vocabulary_)
      if (!written_.count(k)) complain("no text in words.txt for " + k + " (" + words(*e) + ")");
    errortable(errors);
    std::cout << (probes_ ? probed_ : out_).str();
  }

 private:
  void write(const entry& e, bool structural) {
    std::string where = "words.txt line " + std::to_string(e.line) + ": ";
    std::string title, shown;
    std::set<int> implied;
    const wordentry* word = nullptr;
    if (!e.option.empty()) {
      if (e.text.empty()) complain(where + e.option + " needs a text");
      out_ << "\n### `" << e.option << "`\n\n";
      if (!e.fallback.empty()) out_ << "Default: " << e.fallback << "\n\n";
      out_ << paragraph(e.text) << "\n";
      return;
    }
    if (!e.words.empty()) {
      // A scanner entry goes by its first spelling.
      shown = e.words;
      size_t open = e.words.find('`');
      size_t close = e.words.find('`', open + 1);
      title = close == std::string::npos ? e.words : e.words.substr(open + 1, close - open - 1);
    } else {
      auto found = vocabulary_.find(e.key);
      if (found == vocabulary_.end())
        return complain(where + e.key + " is no line of the vocabulary");
      if (!written_.insert(e.key).second) complain(where + e.key + " twice");
      title = e.key;
      shown = words(*found->second);
      word = found->second;
      implied = impliedcodes(where, *word, e);
      // The instruction traces and error reports name, where the word does not say it.
      const char* instruction = Instructions[found->second->opcode];
      if (found->second->opcode != op::NIHIL && title != instruction)
        shown += "\n\nInstruction: `" + std::string(instruction) + "`";
    }
    if (e.effect.empty() || e.text.empty())
      complain(where + title + " needs a stack effect and a text");
    out_ << "\n### " << title << "\n\n" << shown << "\n\n";
    out_ << "Stack: `" << e.effect << "`\n\n" << paragraph(e.text) << "\n";
    std::set<int> codes(e.errors.begin(), e.errors.end());
    codes.insert(implied.begin(), implied.end());
    if (word) probe(*word, e, codes, structural);
    if (codes.empty()) return;
    out_ << "\nErrors:";
    const char* separator = " ";
    for (int code : codes) {
      if (!hasmessage(code))
        complain(where + title + ": error " + std::to_string(code) + " has no message");
      cited_.insert(code);
      out_ << separator << anchor(code);
      separator = ", ";
    }
    out_ << ".\n";
  }

  // The instruction whose class check meets the operands a word of the vocabulary is given, and
  // how many operands the word writes itself before it (a hidden selector or exponent); none
  // for the forms that rewrite another instruction or steer the translator.
  struct checkedword {
    uint16_t opcode;
    int hidden;
  };
  static std::optional<checkedword> checkedby(const wordentry& w) {
    switch (w.form) {
      case wordform::plain:
      case wordform::assigning:
      case wordform::yieldto:
        if (w.opcode == op::NIHIL) return std::nullopt;
        return checkedword{w.opcode, 0};
      case wordform::circle:
      case wordform::exponent: return checkedword{w.opcode, 1};
      case wordform::root: return checkedword{op::POWER, 0};  // RECIPROCAL of n, then POWER
      default: return std::nullopt;
    }
  }
  static int demanded(const checkedword& c) { return demandedoperands(Types[c.opcode]) - c.hidden; }

  // The operands a stack effect takes: the names before the arrow, the rest of the stack
  // ("…") left out.
  static int taken(const std::string& effect) {
    size_t arrow = effect.find("→");
    std::istringstream before(effect.substr(0, arrow));
    int n = 0;
    for (std::string name; before >> name;)
      if (name.find("…") == std::string::npos) ++n;
    return n;
  }

  // The codes the instruction tables give an entry, which the reference adds to those it lists:
  // the class check's (800 when it demands operands, 200 where it refuses an OPERATOR point among
  // them, 17 for a dyadic scalar function, whose operands must conform) and those of the case
  // shared by many instructions (993 for none, 994 for the restricted ones). The stack effect
  // must take at least the operands the class check demands, and an accepted instruction's
  // exactly those, with a text that says it is accepted.
  std::set<int> impliedcodes(const std::string& where, const wordentry& w, const entry& e) {
    std::optional<checkedword> checked = checkedby(w);
    if (!checked) return {};
    uint16_t cls = Types[checked->opcode];
    int demands = demanded(*checked);
    int takes = taken(e.effect);
    if (takes < demands)
      complain(where + e.key + ": the class check demands " + std::to_string(demands) +
               " operands, the stack effect takes " + std::to_string(takes));
    instruction c = w.opcode < INSTRUCTIONCOUNT ? Dispatch[w.opcode] : nullptr;
    // An accepted instruction takes nothing but what the class check demands.
    if (c == accepted && (e.text.empty() || e.text[0].rfind("Accepted", 0) != 0))
      complain(where + e.key + " is accepted without effect: its text must begin with Accepted");
    if (c == accepted && takes != demands)
      complain(where + e.key + " is accepted without effect: its stack effect must take the " +
               std::to_string(demands) + " operands the class check demands");
    std::set<int> implied;
    if (demands > 0) implied.insert(800);
    if (refusesoperators(cls)) implied.insert(200);
    if (cls == Types[op::ADD]) implied.insert(17);
    bool built = c && c != notimplemented;
    if (!built) implied.insert(993);
    if (c == restricted) implied.insert(994);
    for (int code : e.errors) {
      if (implied.count(code))
        complain(where + e.key + ": error " + std::to_string(code) +
                 " follows from the instruction tables; leave it out of the list");
      if (code == 993 && built) complain(where + e.key + " is built: its errors list 993");
    }
    return implied;
  }

  // The families of the reductions and the structural words, whose codes depend on the kinds of
  // their operands as a scalar function's do.
  static bool probedfamily(const std::string& title) {
    return title.rfind("Structure", 0) == 0 || title.rfind("Products", 0) == 0 ||
           title.rfind("Compression", 0) == 0 || title.rfind("Neighbourhoods", 0) == 0;
  }

  // A scalar function, a reduction and a structural word raise by the kinds of their operands
  // codes that no table shows; the test runs every such word on operands of every kind and finds
  // them. The list gives per line the entry's name, the number of operands to give it, the text
  // to run after them and every code it lists. A postfix reduction runs after ADD, the word it
  // reduces by; a structural word takes the operands its stack effect names.
  void probe(const wordentry& w, const entry& e, const std::set<int>& codes, bool structural) {
    bool reduction = w.opcode == op::REDUCE || w.opcode == op::REDUCELASTAXIS;
    bool postfix = reduction && w.form == wordform::postfix;
    std::optional<checkedword> checked = checkedby(w);
    int operands;
    if (reduction)
      operands = 1;
    else if (!checked)
      return;
    else if (refusesoperators(Types[checked->opcode]))
      operands = demanded(*checked);
    else if (structural && taken(e.effect) > 0)
      operands = taken(e.effect);
    else
      return;
    probed_ << e.key << "\t" << operands << "\t" << (postfix ? "ADD " : "") << e.key << "\t";
    for (int code : codes) probed_ << code << " ";
    probed_ << "\n";
  }

  // The codes the machine itself reports whatever the word: a name read without a value, storage
  // run out, a push onto a full stack, a sentence too long or nested too deep to translate. The
  // entries need not list them, so the introduction links them.
  static constexpr int anyword[] = {23, 27, 806, 807};

  // The table of every error cited, with the notes the family of that title gives on the rows
  // whose message says less than what reports it.
  void errortable(const family* errors) {
    for (int code : anyword)
      if (!cited_.count(code))
        complain("the error table lacks " + std::to_string(code) +
                 ", which any word may report: link it in the introduction");
    std::map<int, std::string> notes;
    if (errors) {
      for (const entry& e : errors->entries) {
        std::string where = "words.txt line " + std::to_string(e.line) + ": ";
        if (!e.code || e.text.empty())
          complain(where + "a note of the error table is \"error N\" and its text");
        else if (!cited_.count(e.code))
          complain(where + "error " + std::to_string(e.code) + " is in no entry: its note has no row");
        else if (!notes.emplace(e.code, paragraph(e.text)).second)
          complain(where + "error " + std::to_string(e.code) + " has two notes");
      }
    }
    out_ << "\n## " << ERRORS << "\n\n";
    if (errors && !errors->introduction.empty()) out_ << paragraph(errors->introduction) << "\n\n";
    out_ << "| code | message | note |\n|---:|---|---|\n";
    for (int code : cited_)
      out_ << "| <a id=\"error-" << code << "\"></a>" << code << " | " << cell(message(code)) << " | "
           << cell(notes[code]) << " |\n";
  }

  static std::string cell(const std::string& text) {
    std::string escaped;
    for (char c : text) escaped += c == '|' ? std::string("\\|") : std::string(1, c);
    return escaped;
  }

  static constexpr const char* ERRORS = "Error messages";

  std::map<std::string, const wordentry*> vocabulary_;
  std::set<std::string> written_;
  std::set<int> cited_;
  std::ostringstream out_;
  bool probes_;
  std::ostringstream probed_;
};

}  // namespace

int main(int argc, char** argv) {
  bool probes = argc == 3 && std::strcmp(argv[1], "--probes") == 0;
  if (argc != 2 && !probes) {
    std::cerr << "usage: reference [--probes] WORDS.txt > reference.md\n";
    return 2;
  }
  std::ifstream in(argv[argc - 1]);
  if (!in) {
    std::cerr << "reference: cannot read " << argv[argc - 1] << "\n";
    return 2;
  }
  installfolders();
  writer(probes).write(parse(in));
  return failed ? 1 : 0;
}
