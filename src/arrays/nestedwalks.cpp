#include "arrays/nestedwalks.h"

#include <algorithm>
#include <cmath>

namespace {

// A boxed point that is not a value (an enclosed function, say) has no elements to walk.
bool isvalue(const point* p) { return p && p->rank >= 0; }

uint32_t count(const point* p) { return isvalue(p) && p->data_pointer ? p->elements : 0; }

// Non-values are alike only when they are the same instruction or body.
bool samenonvalue(const point* a, const point* b) {
  return a && b && a->rank == b->rank && a->data_pointer == b->data_pointer && a->name == b->name;
}

// Two NaNs are equal; otherwise equality as doubles, so infinities match only their own sign.
bool samereal(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

bool samereals(const double* a, const double* b, int n) {
  for (int i = 0; i < n; ++i)
    if (!samereal(a[i], b[i])) return false;
  return true;
}

// Equality of two elements of one kind; kinds without a rule (unicode, files, ...) never equal.
bool sameelement(const dataelement& a, const dataelement& b) {
  switch (a.kind) {
    case ASCII: return a.ascii == b.ascii;
    case INTEGER: return a.integer == b.integer;
    case REAL: return samereal(a.real, b.real);
    case COMPLEX: return samereals(a.complex, b.complex, 2);
    case QUATERNION: return samereals(a.quaternion, b.quaternion, 4);
    case OCTONION:
      return a.octonion && b.octonion && samereals(a.octonion, b.octonion, 8);
    default: return false;
  }
}

bool haskindrule(int32_t kind) { return kind == ASCII || (kind >= INTEGER && kind <= OCTONION); }

// Whether both values are packed of one kind, whose pairs are compared as values alone.
bool packedalike(const point* a, const point* b) {
  return isvalue(a) && isvalue(b) && ispacked(*a) && ispacked(*b) &&
         packedkindof(*a) == packedkindof(*b);
}

// The equal pairs among the first n values of two packed vectors of one kind, as sameelement
// tells.
template <class T, class Same>
uint64_t equalvalues(std::span<T> a, std::span<T> b, uint32_t n, Same same) {
  uint64_t equal = 0;
  for (uint32_t i = 0; i < n; ++i) equal += same(a[i], b[i]);
  return equal;
}
uint64_t equalpairs(const point& a, const point& b, uint32_t n) {
  auto exact = [](auto x, auto y) { return x == y; };
  switch (packedkindof(a)) {
    case INTEGER: return equalvalues(packedintegers(a), packedintegers(b), n, exact);
    case REAL: return equalvalues(packedreals(a), packedreals(b), n, samereal);
    default: return equalvalues(packedcharacters(a), packedcharacters(b), n, exact);
  }
}

}  // namespace

uint64_t enlist1(point* result, const point* value, uint32_t n) {
  uint64_t leaves = n;
  if (!value->data_pointer) return 0;
  for (uint32_t i = 0; i < n; ++i) {
    const dataelement& e = cellat(value, i);
    if (e.kind != SUBARRAY || !isvalue(e.subarray)) continue;
    const point* v = e.subarray;
    result->flags |= v->flags;
    uint64_t inner = v->flags & STRUCTURED ? enlist1(result, v, count(v)) : count(v);
    leaves = leaves + inner - 1;
  }
  return leaves;
}

dataelement* enlist2(dataelement* to, const dataelement* from, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    const dataelement& e = from[i];
    const point* v = e.subarray;
    if (e.kind == SUBARRAY && isvalue(v)) {
      // Only a STRUCTURED value is opened further, as enlist1 counts it.
      if (v->flags & STRUCTURED) to = enlist2(to, cells(v), count(v));
      else to = std::copy_n(cells(v), count(v), to);
    } else {
      *to++ = e;
    }
  }
  return to;
}

matchscore match(const point* left, const point* right) {
  if (!isvalue(left) || !isvalue(right)) return {2, samenonvalue(left, right) ? 2u : 0u};
  uint32_t nl = count(left), nr = count(right);
  matchscore s{2 * static_cast<uint64_t>(std::max(nl, nr)), 0};
  if (packedalike(left, right)) {  // each pair scores its kind, and its equal values one more
    const uint32_t n = std::min(nl, nr);
    s.matches = n + equalpairs(*left, *right, n);
    return s;
  }
  for (uint32_t i = 0; i < std::min(nl, nr); ++i) {
    dataelement ma, mb;
    const dataelement& a = readcell(*left, i, ma);
    const dataelement& b = readcell(*right, i, mb);
    bool suba = a.kind == SUBARRAY, subb = b.kind == SUBARRAY;
    if (suba && subb) {
      matchscore inner = match(a.subarray, b.subarray);
      s.weight += inner.weight - 2;  // modular: the pair's own 2 units are already counted
      s.matches += inner.matches;
    } else if (suba || subb) {
      s.weight += 2 * static_cast<uint64_t>(count(suba ? a.subarray : b.subarray));
    } else if (a.kind == b.kind) {
      s.matches += 1 + (haskindrule(a.kind) && sameelement(a, b));
    }
  }
  return s;
}

int exactmatch(const point* left, const point* right) {
  if (!isvalue(left) || !isvalue(right)) return samenonvalue(left, right);
  uint32_t n = count(left);
  if (n != count(right)) return 0;
  if (packedalike(left, right)) return equalpairs(*left, *right, n) == n;
  for (uint32_t i = 0; i < n; ++i) {
    dataelement ma, mb;
    const dataelement& a = readcell(*left, i, ma);
    const dataelement& b = readcell(*right, i, mb);
    if (a.kind != b.kind) return 0;
    if (a.kind == SUBARRAY ? !exactmatch(a.subarray, b.subarray) : !sameelement(a, b)) return 0;
  }
  return 1;
}
