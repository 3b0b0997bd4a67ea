#include "core/copyplans.h"

#include <cstring>

#include "core/reshape.h"

// Each order is a function of its own over locals: the cells it stores may alias the plan, so a
// loop over the plan's fields would read them again at every cell.
namespace {

// One element of the plan's width: a cell copied whole, or a packed value.
struct packed8 {
  uint64_t value;
};
struct packed1 {
  unsigned char value;
};
inline void copyone(dataelement& to, const dataelement& from) { copyplaincell(to, from); }
template <class T>
inline void copyone(T& to, const T& from) {
  to = from;
}
inline void copyrun(dataelement* to, const dataelement* from, uint64_t n) { copyplain(to, from, n); }
template <class T>
inline void copyrun(T* to, const T* from, uint64_t n) {
  if (n) std::memcpy(static_cast<void*>(to), from, n * sizeof(T));
}

uint64_t counted(const copyplan& p, uint64_t first, uint64_t last) {
  uint64_t kept = 0;
  if (p.packedmask) {
    for (uint64_t i = first; i <= last; ++i) kept += p.packedmask[i] > 0;
    return kept;
  }
  for (uint64_t i = first; i <= last; ++i) {
    if (p.mask[i].kind != INTEGER) return UINT64_MAX;
    kept += p.mask[i].integer > 0;
  }
  return kept;
}

template <class T>
void reversed(T* to, const T* from, uint64_t first, uint64_t last) {
  for (uint64_t i = first; i <= last; ++i, --from) copyone(to[i], *from);
}

// Elements [first, last] of the source repeated: the first period comes from the source, the
// rest from this range's own elements already written, in runs that double.
template <class T>
void cycled(T* to, const T* from, uint64_t length, uint64_t first, uint64_t last) {
  uint64_t n = last + 1 - first, head = n < length ? n : length;
  uint64_t j = first % length, tail = length - j < head ? length - j : head;
  to += first;
  copyrun(to, from + j, tail);
  copyrun(to + tail, from, head - tail);
  for (uint64_t done = head; done < n;) {
    uint64_t run = n - done < done ? n - done : done - done % length;
    std::memcpy(static_cast<void*>(to + done), to, run * sizeof(T));
    done += run;
  }
}

// Items [first, last] of every pass; the items of one element each, as of a vector, one by one.
// The mask is read through `item`, over a local of its own, chosen once for the range.
template <class T, class Item>
void selected(const copyplan& p, Item item, uint64_t first, uint64_t last, uint64_t before) {
  const uint64_t span = p.span, items = p.items, kept = p.kept, passes = p.passes;
  T* const to = static_cast<T*>(p.to);
  const T* const from = static_cast<const T*>(p.from);
  for (uint64_t pass = 0; pass < passes; ++pass) {
    T* out = to + (pass * kept + before) * span;
    const T* in = from + (pass * items + first) * span;
    if (span == 1) {
      for (uint64_t i = first; i <= last; ++i, ++in)
        if (item(i) > 0) copyone(*out++, *in);
      continue;
    }
    for (uint64_t i = first; i <= last; ++i, in += span) {
      if (item(i) <= 0) continue;
      copyrun(out, in, span);
      out += span;
    }
  }
}
template <class T>
void selected(const copyplan& p, uint64_t first, uint64_t last, uint64_t before) {
  if (const int64_t* mask = p.packedmask)
    return selected<T>(p, [mask](uint64_t i) { return mask[i]; }, first, last, before);
  const dataelement* mask = p.mask;
  selected<T>(p, [mask](uint64_t i) { return mask[i].integer; }, first, last, before);
}

template <class T>
uint64_t copyof(const copyplan& p, uint64_t first, uint64_t last, uint64_t before) {
  T* to = static_cast<T*>(p.to);
  const T* from = static_cast<const T*>(p.from);
  switch (p.how) {
    case copyplan::straight: {
      uint64_t split = last < p.length ? last + 1 : p.length;
      if (first < split) copyrun(to + first, from + first, split - first);
      uint64_t at = first > split ? first : split;
      if (at <= last)
        copyrun(to + at, static_cast<const T*>(p.then) + (at - p.length), last + 1 - at);
      return 0;
    }
    case copyplan::reversed: reversed(to, from + (p.length - 1 - first), first, last); return 0;
    case copyplan::cycled: cycled(to, from, p.length, first, last); return 0;
    case copyplan::counting: return counted(p, first, last);
    case copyplan::selecting: selected<T>(p, first, last, before); return 0;
  }
  return 0;
}

}  // namespace

uint64_t copyrange(const copyplan& p, uint64_t first, uint64_t last, uint64_t before) {
  switch (p.width) {
    case sizeof(packed8): return copyof<packed8>(p, first, last, before);
    case sizeof(packed1): return copyof<packed1>(p, first, last, before);
    default: return copyof<dataelement>(p, first, last, before);
  }
}

uint64_t serialcopy(const copyplan& plan, uint64_t n, point* instruction) {
  (void)instruction;
  return n ? copyrange(plan, 0, n - 1, 0) : 0;
}
