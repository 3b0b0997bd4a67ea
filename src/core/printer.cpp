// The printer of values and code. Source form (exact set) is program text that the translator
// reads back; display form is what the user sees. Inline mode writes everything as program text
// on the current line; listing mode (display form at the top level) writes instructions as
// labelled listing lines and values without parentheses or shape list.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/instructions.h"
#include "core/exception.h"
#include "core/math.h"
#include "core/printer.h"

namespace {

constexpr uint16_t COMMENTAUX = 216;    // aux of a NOOP that holds a comment
constexpr uint16_t PLAINIF = 65531;     // aux of an IF_YES or IF_NO that conditions no instruction

struct printer {
  FILE* f;
  int32_t indent;
  bool exact;

  bool listing() const { return !exact && indent == 0; }
  bool inlined() const { return !listing(); }
  const char* digits() const { return exact ? "%.17lg" : "%.10lg"; }

  void indentation(int32_t units) const {
    for (int32_t i = 0; i < units; ++i) std::fputs("   ", f);
  }
  void number(double x) const { std::fprintf(f, digits(), x); }

  void instruction(const point& p) const;
  void function(const point& p) const;
  void operation(const point& p) const;
  void value(const point& p) const;
  void characters(const point& p, const std::vector<int64_t>& rows) const;
  void elements(const point& p, const std::vector<int64_t>& rows) const;
  void hypercomplex(const dataelement& e) const;
  void file(const dataelement& e) const;
  void rowbreaks(uint32_t i, const std::vector<int64_t>& rows) const;
  void condition(const point& p) const;
  void tail(const point& p) const;
  void empty(const point& p, bool nested) const;
  void enclosure(const point& p, const std::vector<int64_t>& rows) const;
};

void written(FILE* stream, const char* title, const point& p, int32_t indent, bool exact);

const char* instrname(unsigned opcode) {
  return opcode < INSTRUCTIONCOUNT ? Instructions[opcode] : "";
}
const char* text(const char* s) { return s ? s : ""; }


const char* scopelabel(const point& p) {
  switch (p.scope) {
    case namescope::SLIL: return " . LOCAL";
    case namescope::SAIL: return " . SAIL";
    case namescope::SAIG: return " . SAIG";
    case namescope::SGIG: return p.flags & ISOPERATOR ? " . GLOBAL" : " .";
    default: return "";
  }
}

bool letter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool digit(unsigned char c) { return c >= '0' && c <= '9'; }

// Bytes that end a name or that the scanner echoes and skips inside one.
bool breaksname(unsigned char c) {
  switch (c) {
    case ' ': case '\t': case '\n': case '\r': case '.': case ';':
    case '"': case '(': case ')': case '|': return true;
    default: return false;
  }
}

constexpr int32_t MOSTNESTED = 256;  // levels of parentheses a vector constant may hold

// The levels of parentheses and quotes the source form of p opens, counted up to a little past
// the limit only. An instruction cell inside p (a function, an address, a name...) counts as past
// the limit: a vector constant holds none, and the translator would read it back as something
// else, or skip it.
int32_t nesting(const point& p, int32_t limit) {
  if (!p.data_pointer || (p.flags & ISEMPTY)) return p.rank > 0 ? 1 : 0;
  int32_t deepest = 0;
  for (uint32_t i = 0; i < p.elements && deepest <= limit; ++i) {
    const dataelement e = cellvalue(p, i);
    if (e.kind != SUBARRAY || !e.subarray || (e.attributes & NAMED)) continue;
    const point& item = *e.subarray;
    deepest = item.rank < 0 ? MOSTNESTED + 1 : std::max(deepest, nesting(item, limit - 1));
  }
  bool enclosure = (p.flags & ISSCALAR) && (p.flags & STRUCTURED);
  // An enclosure's item writes its elements inside the enclosure's own parentheses.
  return enclosure ? std::max(deepest, 1) : p.rank > 0 ? deepest + 1 : deepest;
}

// Whether the translator would read the name back as written after its scope mark (and "@"
// for an address); any other name goes out in the quoted form 0x02 ... 0x03.
bool readsback(const char* name, uint8_t scope, bool address) {
  auto s = reinterpret_cast<const unsigned char*>(name);
  if (!*s) return false;
  if (scope == namescope::SLIL || scope == namescope::SAIL || scope == namescope::SAIG) {
    if (!letter(*s) && *s != '_') return false;
    for (++s; *s; ++s)
      if (!letter(*s) && !digit(*s) && *s != '_') return false;
    return true;
  }
  switch (*s) {
    case '_': case '$': case '%': case '&': case '.': case QUOTEOPEN: return false;
    default: break;
  }
  if (!address) {
    switch (*s) {
      case '\'': case '*': case '+': case '-': case '/': case ':': case '@': case '^':
      case 'v': case 0xBC: return false;
      default:
        if (digit(*s)) return false;
    }
  }
  for (; *s; ++s)
    if (breaksname(*s) || (!address && *s == '!')) return false;
  return true;
}

// A name after its scope mark; mark and name are quoted together in source form when needed.
void writename(FILE* f, const char* mark, const point& p, bool exact, bool address) {
  const char* name = text(p.name);
  if (!exact || readsback(name, p.scope, address))
    std::fprintf(f, "%s%s", mark, name);
  else if (*mark)
    std::fprintf(f, "%c%s%s%c", QUOTEOPEN, mark, name, QUOTECLOSE);
  else if (!quotename(f, name))
    std::fputs(name, f);
}

// A plain name the translator would take for a prefixed form when quoted as it is.
bool prefixlike(const char* s) {
  return (s[0] == '_' || s[0] == '$' || s[0] == '.') &&
         (letter(static_cast<unsigned char>(s[1])) || s[1] == '_');
}

void bits(FILE* f, uint64_t v, int count) {
  for (int b = count - 1; b >= 0; --b) std::fputc(v >> b & 1 ? '1' : '0', f);
}

bool integral(double x) {
  return !std::isnan(x) && x >= -9223372036854775808.0 && x < 9223372036854775808.0 &&
         x == std::trunc(x);
}

// Demotion changes only what is written: the printer writes a copy of the element demoted, and
// the element in its block stays as it was for every holder.
void demotereal(dataelement& e, double x) {
  e.name = nullptr;
  if (integral(x)) {
    e.kind = INTEGER;
    e.integer = static_cast<int64_t>(x);
  } else {
    e.kind = REAL;
    e.real = x;
  }
  e.slot2 = e.slot3 = 0;
}

void demotequaternion(dataelement& e) {
  double r = e.quaternion[0], i = e.quaternion[1];
  if (i == 0) {
    demotereal(e, r);
    return;
  }
  e.name = nullptr;
  e.kind = COMPLEX;
  e.complex[0] = r;
  e.complex[1] = i;
  e.slot3 = 0;
}

void printer::rowbreaks(uint32_t i, const std::vector<int64_t>& rows) const {
  if (exact || i == 0) return;
  for (auto k = rows.rbegin(); k != rows.rend(); ++k)
    if (i % *k == 0) std::fputc('\n', f);
}

void printer::instruction(const point& p) const {
  bool list = listing();
  switch (p.rank) {
    case LOCALVARIABLE:
    case LOCALADDRESS: {
      long n = (p.data_pointer ? static_cast<long>(cellat(p, 0).integer) : 0) + 1;
      if (p.rank == LOCALVARIABLE)
        std::fprintf(f, list ? " . STACK VARIABLE:\t&%ld" : " &%ld", n);
      else
        std::fprintf(f, list ? " . STACK ADDRESS:\t&%ld" : " @&%ld", n);
      condition(p);
      break;
    }
    case ADDRESS:
      if (list)
        std::fprintf(f, "%s ADDRESS:\t", scopelabel(p));
      else
        std::fputs(" @", f);
      writename(f, scopemark(p.scope), p, exact, true);
      condition(p);
      break;
    case VARIABLE: {
      const char* mark = p.scope == namescope::SLIL ? " ." : p.scope == namescope::SAIL ? " $"
                         : p.scope == namescope::SAIG ? " _" : "";
      if (list) {
        std::fprintf(f, "%s VARIABLE:\t%s%s", scopelabel(p), mark, text(p.name));
      } else {
        std::fputc('\n', f);
        indentation(indent);
        if (*mark) std::fputc(' ', f);
        writename(f, *mark ? mark + 1 : "", p, exact, false);
      }
      condition(p);
      break;
    }
    case LABEL:
      if (list) {
        std::fprintf(f, " . LABEL:\t\t%s", text(p.name));
      } else {
        std::fputc('\n', f);
        indentation(indent);
        std::fprintf(f, " @%s", text(p.name));
      }
      condition(p);
      break;
    case UNUSED: std::fputs(" . Unused name!\n", f); break;
    case INVALID: std::fputs(" . Unused symbol!\n", f); break;
    case FUNCTION: function(p); break;
    case OPERATOR: operation(p); break;
  }
  std::fflush(f);
}

void printer::function(const point& p) const {
  std::fputc('\n', f);
  indentation(indent);
  if (p.arguments < 0) {
    if (p.name)
      std::fprintf(f, " %s", p.name);
    else
      std::fputs(" :", f);
  } else {
    if (p.body && localsof(p) > 0) std::fprintf(f, " VARS %d", localsof(p));
    static const char* const arity[] = {" NILADIC", " MONADIC", " DYADIC", " TRIADIC"};
    if (p.arguments <= 3)
      std::fputs(arity[p.arguments], f);
    else
      std::fprintf(f, " ARGS %d", p.arguments);
  }
  std::fputc('\n', f);
  indentation(indent + 1);
  if (p.body)
    for (const point* q = p.body + 1; q->flags != 0; ++q) written(f, "", *q, indent + 1, true);
  if (p.flags & ISOPERATOR) std::fputs(" OPERATOR", f);
  std::fputc('\n', f);
  indentation(indent);
}

void printer::operation(const point& p) const {
  const char* shown = p.name ? p.name : instrname(p.opcode);
  bool list = listing();
  switch (p.opcode) {
    case op::OUTERPRODUCT:
    case 193: case 194: case 195: case op::REDUCE: case op::REDUCEAXIS:
    case op::REDUCELASTAXIS: case op::REDUCENWISE: case op::REDUCENWISEAXIS:
    case op::REDUCENWISELASTAXIS:
      if (list) std::fprintf(f, " . OPERATOR:\t\t%s", instrname(p.aux));
      break;
    case op::PRINT:
      if (list) {
        std::fprintf(f, " . OPERATOR:\t\t%s\n", shown);
        return;
      }
      break;
    case op::JUMP:
    case op::CHECK:
      if (!list) {
        std::fprintf(f, " %s\n", shown);
        indentation(indent);
        return;
      }
      break;
    case op::NOOP:
      if (!p.name) break;
      if (p.aux == COMMENTAUX)
        std::fprintf(f, list ? " . COMMENT:\t\t%s" : " \"%s\"\n", p.name);
      else
        std::fprintf(f, list ? " . OPERATOR:\t\t%s" : " %s\n", p.name);
      return;
    case op::IF_YES:
    case op::IF_NO:
      if (p.aux == PLAINIF) break;
      if (list) {
        std::fputs(" . OPERATOR:\t\t", f);
        if (p.inneraux) std::fprintf(f, "%s ", instrname(p.inneraux));
        std::fputs(instrname(p.aux), f);
        break;
      }
      if (p.name) {
        std::fprintf(f, " %s", p.name);
      } else {
        if (p.inneraux) std::fprintf(f, " %s", instrname(p.inneraux));
        std::fprintf(f, " %s", instrname(p.aux));
      }
      return;
  }
  std::fprintf(f, list ? " . OPERATOR:\t\t%s" : " %s", shown);
}

void printer::hypercomplex(const dataelement& e) const {
  int n = e.kind == COMPLEX ? 2 : e.kind == QUATERNION ? 4 : 8;
  const double* c = e.kind == COMPLEX ? e.complex : e.kind == QUATERNION ? e.quaternion : e.octonion;
  std::fputc(' ', f);
  if (exact && e.form == NUMBER) std::fputc('#', f);
  if (e.attributes & RADIANS) std::fputc('r', f);
  double v[8];
  if (e.form == POLAR) {
    if (n == 2) polarcomplex(v, c);
    else if (n == 4) polarquat(v, c);
    else polarocto(v, c);
  } else {
    for (int k = 0; k < n; ++k) v[k] = c[k];
  }
  int last = n - 1;
  while (last > 0 && v[last] == 0) --last;
  if (e.form == POLAR && last > 0 && (e.attributes & DEGREES)) {
    for (int k = 1; k <= last; ++k) v[k] *= 180 / 3.141592653589793;
    std::fputc('d', f);
  }
  const char* letters = e.form == POLAR ? "pqrstuv" : "ijklmno";
  number(v[0]);
  for (int k = 1; k <= last; ++k) {
    std::fputc(letters[k - 1], f);
    number(v[k]);
  }
}

// A file value shows its file name; in source form the name is a string, since the stream
// cannot be written and a bare name would read back as other words or end the sentence.
void printer::file(const dataelement& e) const {
  if (!exact) {
    std::fprintf(f, " %s", text(e.name));
    return;
  }
  std::fputs(" '", f);
  for (const char* c = text(e.name); *c; ++c) {
    if (*c == '\'') std::fputc('\'', f);
    std::fputc(*c, f);
  }
  std::fputc('\'', f);
}

// In source form a character the translator cannot take raw inside a string goes out as a
// binary character: a NUL would end the text, a double quote is echoed and dropped, and a
// backquote before "0" would begin a binary character itself.
bool rawinstring(const dataelement* e, const dataelement* next) {
  switch (e->ascii) {
    case 0: case '"': return false;
    case '`': return !next || next->kind != ASCII || next->ascii != '0';
    default: return e->form != BINARY;
  }
}

void printer::characters(const point& p, const std::vector<int64_t>& rows) const {
  if (exact)
    std::fputs(" '", f);
  else if (indent != 0)
    std::fputc(' ', f);
  for (uint32_t i = 0; i < p.elements; ++i) {
    const dataelement e = cellvalue(p, i);
    rowbreaks(i, rows);
    if (e.kind == ASCII) {
      const dataelement after = i + 1 < p.elements ? cellvalue(p, i + 1) : dataelement{};
      const dataelement* next = i + 1 < p.elements ? &after : nullptr;
      if (exact && !rawinstring(&e, next)) {
        std::fputs("`0#", f);
        bits(f, e.ascii, 8);
        std::fputc('`', f);
      } else {
        if (exact && e.ascii == '\'') std::fputc('\'', f);  // the translator reads '' as '
        std::fputc(e.ascii, f);
      }
    } else if (e.kind == UNICODE) {
      std::fprintf(f, "%X", e.unicode);
    }
    if ((i + 1) % 100 == 0) std::fflush(f);
  }
  if (exact) std::fputc('\'', f);
}

void printer::elements(const point& p, const std::vector<int64_t>& rows) const {
  bool mixed = p.flags & (COMPLEXED | STRUCTURED);
  bool realscalar = p.rank == 0 && (p.flags & HASREAL);
  bool prevchar = false;  // display form runs consecutive characters together
  for (uint32_t i = 0; i < p.elements; ++i) {
    dataelement e = cellvalue(p, i);  // written demoted where it is demoted, the cell unchanged
    rowbreaks(i, rows);
    bool named = e.attributes & NAMED;
    bool wascharacter = false;
    if ((mixed || realscalar) && e.kind == REAL && !named && integral(e.real))
      demotereal(e, e.real);
    switch (e.kind) {
      case SUBARRAY:
        if (named) {
          std::fprintf(f, " %s", text(e.name));
        } else if (e.subarray) {
          const point& item = *e.subarray;
          if (exact && (item.flags & ISEMPTY)) {
            printer{f, indent + 1, true}.empty(item, true);
          } else if (item.flags & HASASCII) {
            written(f, "", item, indent + 1, true);
            wascharacter = true;
          } else if (exact) {
            written(f, "", item, indent + 1, true);
          } else {
            written(f, " ", item, indent + 1, false);
            std::fputc(' ', f);
          }
        } else {
          std::fputs(" ???", f);
        }
        break;
      case ASCII:
      case UNICODE:
        if (exact) {
          if (e.kind == UNICODE) {
            std::fprintf(f, " '%X'", e.unicode);
          } else if (e.form == BINARY || e.ascii == 0 || e.ascii == '\n') {
            // A quoted binary character is a character element; a bare binary number would be
            // an integer, and a NUL or a line feed cannot stand between quotes.
            std::fputs(" '`0#", f);
            bits(f, e.ascii, 8);
            std::fputs("`'", f);
          } else {
            std::fputs(e.ascii == '\'' ? " ''''" : " '", f);
            if (e.ascii != '\'') std::fprintf(f, "%c'", e.ascii);
          }
        } else {
          if (!prevchar) std::fputc(' ', f);
          if (e.kind == UNICODE)
            std::fprintf(f, "%X", e.unicode);
          else
            std::fputc(e.ascii, f);
          wascharacter = true;
        }
        break;
      case INTEGER:
        if (named)
          std::fprintf(f, " %s", text(e.name));
        else if (exact && e.form == BINARY) {
          std::fputs(" 0#", f);
          bits(f, static_cast<uint64_t>(e.integer), 64);
        } else if (e.form == BOOLEAN)
          std::fputs(e.integer ? " T" : " F", f);
        else
          std::fprintf(f, " %ld", static_cast<long>(e.integer));
        break;
      case REAL:
        if (named) {
          std::fprintf(f, " %s", text(e.name));
        } else {
          std::fputc(' ', f);
          number(e.real);
        }
        break;
      case COMPLEX:
        if (named) {
          std::fprintf(f, " %s", text(e.name));
          break;
        }
        hypercomplex(e);
        if (mixed && e.complex[1] == 0) demotereal(e, e.complex[0]);
        break;
      case QUATERNION:
        hypercomplex(e);
        if ((mixed || p.rank == 0) && e.quaternion[2] == 0 && e.quaternion[3] == 0)
          demotequaternion(e);
        break;
      case OCTONION:
        if (e.octonion)
          hypercomplex(e);
        else
          std::fputs(" ???", f);
        break;
      case FILEKIND:
        file(e);
        break;
      default:
        std::fputs(" ???", f);
    }
    prevchar = wascharacter;
    if ((i + 1) % 100 == 0) std::fflush(f);
  }
}

// In inline mode, the condition a point of a function body runs under: the translator reads
// it back after a constant, a name, an address, a local or a label address alike. No value on
// the stack or in a name carries one (the push leaves the mark with the point).
void printer::condition(const point& p) const {
  if (inlined() && (p.flags & CONDITIONAL)) std::fputs(p.flags & YES ? " IF_YES" : " IF_NO", f);
}

// In inline mode: the shape list of an array, then its condition.
void printer::tail(const point& p) const {
  if (!inlined()) return;
  if (!(p.flags & ISSCALAR) && p.rank >= 2 && p.shape_pointer) {
    std::fputs(" [", f);
    for (int32_t k = 0; k < p.rank; ++k)
      std::fprintf(f, " %d", static_cast<int>(p.shape_pointer[k].integer));
    std::fputs(" ]", f);
  }
  condition(p);
}

// The items of an enclosure are written as at the top level. In source form the backquoted
// constant holds the enclosed value's own elements, which the translator gathers into the one
// vector it encloses, and an enclosed array's shape list follows its elements.
void printer::enclosure(const point& p, const std::vector<int64_t>& rows) const {
  const point* item = cellat(p, 0).kind == SUBARRAY ? cellat(p, 0).subarray : nullptr;
  std::fputs(" `(", f);
  if (!exact || !item || item->rank < 0 || !item->data_pointer) {
    printer{f, -1, exact}.elements(p, rows);
    std::fputs(" )`", f);
    return;
  }
  printer{f, -1, exact}.elements(*item, {});
  if (item->rank < 2 || !item->shape_pointer) {
    std::fputs(" )`", f);
    return;
  }
  std::fputs(" ) [", f);
  for (int32_t k = 0; k < item->rank; ++k)
    std::fprintf(f, k ? " %d" : "%d", static_cast<int>(item->shape_pointer[k].integer));
  std::fputc(']', f);
}

// An empty value in source form: the literal that reads back as it. "#NIL" (depth 0) is not
// accepted inside a vector constant, where "()" stands for it.
void printer::empty(const point& p, bool nested) const {
  if (p.flags & HASASCII)
    std::fputs(" ''", f);
  else if (p.depth == 0 && p.rank == 1 && !nested)
    std::fputs(" #NIL", f);
  else
    std::fputs(" ()", f);
  tail(p);
  interp.PrintOut = 0;
}

void printer::value(const point& p) const {
  if (p.rank == 0 && p.data_pointer) {
    const dataelement& e = cellat(p, 0);
    if (e.attributes & HIDDEN) return;
    if (e.attributes & NAMED) {
      if (e.kind == FILEKIND) file(e);
      else std::fprintf(f, " %s", text(e.name));
      tail(p);  // a named constant keeps its condition, so that it reads back the same
      return;
    }
  }
  if (!p.data_pointer) {
    std::fputs(inlined() ? " #NIL" : " .", f);
    interp.PrintOut = 0;
    return;
  }
  // Before element i one line break for every row product p1 = e1, p2 = e1 x e2, ... that
  // divides i; products beyond the element count can never divide an index and are left out.
  std::vector<int64_t> rows;
  if (p.rank > 0 && p.shape_pointer) {
    int64_t product = 1;
    for (int32_t k = 0; k < p.rank; ++k) {
      int64_t extent = p.shape_pointer[k].integer;
      if (extent <= 0 || product > static_cast<int64_t>(p.elements) / extent) break;
      product *= extent;
      rows.push_back(product);
    }
  }
  bool plainstring = (p.flags & HASASCII) && !(p.flags & (COMPLEXED | STRUCTURED));
  // A string of one character reads back as a character scalar: in source form a vector of one
  // goes out as a vector constant holding one character element.
  if (plainstring && !(exact && p.rank == 1 && p.elements == 1)) {
    characters(p, rows);
  } else if ((p.flags & ISSCALAR) && (p.flags & STRUCTURED)) {
    enclosure(p, rows);
  } else {
    // Every array is parenthesised, whatever its depth says: loose elements would read back
    // as that many values.
    bool parenthesised = inlined() && (p.depth != 0 || p.rank > 0);
    if (parenthesised) std::fputs(" (", f);
    elements(p, rows);
    if (parenthesised) std::fputs(" )", f);
  }
  tail(p);
  std::fflush(f);
}

void written(FILE* stream, const char* title, const point& p, int32_t indent, bool exact) {
  printer out{stream, indent, exact};
  std::fputs(title, stream);
  if ((p.flags & ISEMPTY) && exact && p.rank >= 0) {
    out.empty(p, false);
    return;
  }
  if (p.flags & ISEMPTY) {
    out.indentation(indent);
    std::fputs(out.listing() ? ".\n" : "#NIL\n", stream);
    interp.PrintOut = 0;
    return;
  }
  if (p.rank < 0)
    out.instruction(p);
  else
    out.value(p);
}

}  // namespace

void disass(FILE* stream, const char* title, point p, int32_t indent, uint8_t exact) {
  written(stream, title, p, indent, exact != 0);
}

void dump(FILE* stream, const char* title, point p) {
  interp.PrintOut = 1;
  disass(stream, title, p, 0, 0);
  interp.PrintOut = 0;
}

void tracetitle(FILE* stream, const point& p) {
  if (p.rank == 0) {
    dump(stream, ":\t . SCALAR:\t\t", p);
  } else if (p.rank == FUNCTION) {
    dump(stream, ":\t . FUNCTION:\t\t", p);
  } else if (p.rank > 0) {
    interp.PrintOut = 1;
    disass(stream, ":\t . SPACE:\t\t", p, 0, 1);
    interp.PrintOut = 0;
  } else {
    dump(stream, ":\t", p);
  }
}

// A sentence end after every so many values keeps each sentence inside a code buffer when the
// file is read back; the stack persists from one sentence to the next, so the order stays.
constexpr int SENTENCEVALUES = 256;

void dumpstack(FILE* stream, point* first, point* last) {
  int written = 0;
  for (point* p = first; p <= last; ++p) {
    // A local slot never assigned has no value to write.
    if (!p->flags) continue;
    if (written == SENTENCEVALUES) {
      std::fputs(".\n", stream);
      written = 0;
    }
    interp.PrintOut = 1;
    disass(stream, "", *p, 0, 1);
    interp.PrintOut = 0;
    std::fputs("\n", stream);
    ++written;
  }
  std::fputs(".\n", stream);
}

bool readsback(const point& p) { return p.rank < 0 || nesting(p, MOSTNESTED) <= MOSTNESTED; }

bool quotename(FILE* stream, const char* name) {
  if (std::strchr(name, QUOTECLOSE)) return false;
  std::fputc(QUOTEOPEN, stream);
  if (name[0] == QUOTEOPEN || prefixlike(name)) std::fputc(QUOTEOPEN, stream);
  std::fprintf(stream, "%s%c", name, QUOTECLOSE);
  return true;
}

const char* scopemark(uint8_t scope) {
  switch (scope) {
    case namescope::SLIL: return ".";
    case namescope::SAIL: return "$";
    case namescope::SAIG: return "_";
    default: return "";
  }
}
