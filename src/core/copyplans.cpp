#include "core/copyplans.h"

#include <cstring>

#include "core/reshape.h"

// Each order is a function of its own over locals: the cells it stores may alias the plan, so a
// loop over the plan's fields would read them again at every cell.
namespace {

uint64_t counted(const dataelement* mask, uint64_t first, uint64_t last) {
  uint64_t kept = 0;
  for (uint64_t i = first; i <= last; ++i) {
    if (mask[i].kind != INTEGER) return UINT64_MAX;
    kept += mask[i].integer > 0;
  }
  return kept;
}

void reversed(dataelement* to, const dataelement* from, uint64_t first, uint64_t last) {
  for (uint64_t i = first; i <= last; ++i, --from) copyplaincell(to[i], *from);
}

// Cells [first, last] of the source repeated: the first period comes from the source, the rest
// from this range's own cells already written, in runs that double.
void cycled(dataelement* to, const dataelement* from, uint64_t length, uint64_t first,
            uint64_t last) {
  uint64_t n = last + 1 - first, head = n < length ? n : length;
  uint64_t j = first % length, tail = length - j < head ? length - j : head;
  to += first;
  copyplain(to, from + j, tail);
  copyplain(to + tail, from, head - tail);
  for (uint64_t done = head; done < n;) {
    uint64_t run = n - done < done ? n - done : done - done % length;
    std::memcpy(static_cast<void*>(to + done), to, cellbytes(run));
    done += run;
  }
}

// Items [first, last] of every pass; the items of one cell each, as of a vector, cell by cell.
void selected(const copyplan& p, uint64_t first, uint64_t last, uint64_t before) {
  const dataelement* mask = p.mask;
  const uint64_t span = p.span, items = p.items, kept = p.kept, passes = p.passes;
  for (uint64_t pass = 0; pass < passes; ++pass) {
    dataelement* out = p.to + (pass * kept + before) * span;
    const dataelement* in = p.from + (pass * items + first) * span;
    if (span == 1) {
      for (uint64_t item = first; item <= last; ++item, ++in)
        if (mask[item].integer > 0) copyplaincell(*out++, *in);
      continue;
    }
    for (uint64_t item = first; item <= last; ++item, in += span) {
      if (mask[item].integer <= 0) continue;
      copyplain(out, in, span);
      out += span;
    }
  }
}

}  // namespace

uint64_t copyrange(const copyplan& p, uint64_t first, uint64_t last, uint64_t before) {
  switch (p.how) {
    case copyplan::straight: {
      uint64_t split = last < p.length ? last + 1 : p.length;
      if (first < split) copyplain(p.to + first, p.from + first, split - first);
      uint64_t from = first > split ? first : split;
      if (from <= last) copyplain(p.to + from, p.then + (from - p.length), last + 1 - from);
      return 0;
    }
    case copyplan::reversed: reversed(p.to, p.from + (p.length - 1 - first), first, last); return 0;
    case copyplan::cycled: cycled(p.to, p.from, p.length, first, last); return 0;
    case copyplan::counting: return counted(p.mask, first, last);
    case copyplan::selecting: selected(p, first, last, before); return 0;
  }
  return 0;
}

uint64_t serialcopy(const copyplan& plan, uint64_t n, point* instruction) {
  (void)instruction;
  return n ? copyrange(plan, 0, n - 1, 0) : 0;
}
