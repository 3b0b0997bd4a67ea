// The comparison tolerance as the rounding functions and FACTORIAL read it.
#include "core/reshape.h"
#include "scalar/monadic.h"

namespace {

double clamp01(double v) { return v > 1 ? 1.0 : v < 0 ? 0.0 : v; }  // NaN passes through

// What #CT stands for when its first element is not a real; a kind with no number in it (none,
// a nested value, a character, a file) stands for the start-up value.
double standsfor(const point& ct) {
  if (!ct.data_pointer || (ct.flags & ISEMPTY) || ct.elements == 0) return 1e-15;
  const dataelement& d = cellat(ct, 0);
  switch (d.kind) {
    case INTEGER: return d.integer > 0 ? 1.0 : 0.0;
    case COMPLEX: return clamp01(d.complex[0]);
    case QUATERNION: return clamp01(d.quaternion[0]);
    case OCTONION: return d.octonion ? clamp01(d.octonion[0]) : 0.0;
    default: return 1e-15;
  }
}

// Gives #CT a data block of its own before its first element is rewritten.
void own(point& ct) {
  dataelement* d = cells(ct);
  if (blockcount(d) == 1) return;
  dataelement* copy = newdata(ct.elements);
  for (uint32_t i = 0; i < ct.elements; ++i) copyelement(&copy[i], d[i], true);
  if (ct.rank == 0 && (d[0].attributes & NAMED)) {
    copy[0].attributes = d[0].attributes;
    copy[0].name = d[0].name;
    takeblock(copy[0].name);
  }
  releasedata(&ct);
  ct.data_pointer = copy;
}

}  // namespace

// A real first element, read as it stands.
static const dataelement* realct(const point& ct) {
  bool real = ct.data_pointer && ct.elements > 0 && !(ct.flags & ISEMPTY) &&
              cellat(ct, 0).kind == REAL;
  return real ? cells(ct) : nullptr;
}

bool monadicframe::normalct(const point* quads) {
  const dataelement* e = realct(quads[6]);
  return e && (clamp01(e->real) == e->real || e->real != e->real);
}

double monadicframe::normalisect(point* quads) {
  point& ct = quads[6];
  if (normalct(quads)) return cellat(ct, 0).real;
  if (const dataelement* e = realct(ct)) {
    double clamped = clamp01(e->real);
    own(ct);
    cellat(ct, 0).real = clamped;
    return clamped;
  }
  double v = standsfor(ct);
  point fresh = namedscalar("#CT", REAL, LOGICAL);
  cellat(fresh, 0).real = v;
  dropvalue(&ct);
  ct = fresh;
  return v;
}
