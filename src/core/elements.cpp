#include "core/elements.h"

#include <cstring>

#include "core/refderef.h"

bool packing = true;

namespace {

// n cells, each `e` with its value from v[i], written whole: a cell's kind, form and attributes
// as one word beside its value and the zero words, stored straight, not through a copy of `e`.
template <class T, class Set>
void cellsof(const T* v, uint64_t n, dataelement e, dataelement* into, Set set) {
  for (uint64_t i = 0; i < n; ++i) {
    dataelement& c = into[i];
    std::memcpy(static_cast<void*>(&c), &e, sizeof(packedhead));
    c.name = nullptr;
    c.slot1 = c.slot2 = c.slot3 = 0;
    set(c, v[i]);
  }
}

}  // namespace

void unpack(point& p) {
  dataelement* made = newunsetdata(p.elements);  // should this fail, p is as it was
  // Each cell made with the head's kind, form and attributes.
  const packedhead& h = headof(p);
  dataelement e{};
  e.kind = h.kind - PACKEDKIND;
  e.form = h.form;
  e.attributes = h.attributes;
  const uint64_t n = p.elements;
  switch (e.kind) {
    case INTEGER:
      cellsof(packedintegers(p).data(), n, e, made,
              [](dataelement& c, int64_t v) { c.integer = v; });
      break;
    case REAL:
      cellsof(packedreals(p).data(), n, e, made, [](dataelement& c, double v) { c.real = v; });
      break;
    default:
      cellsof(packedcharacters(p).data(), n, e, made,
              [](dataelement& c, unsigned char v) { c.ascii = v; });
      break;
  }
  release(p.data_pointer);
  p.data_pointer = made;
  p.flags &= ~PACKED;
}

namespace {

// The kind, form and attributes the n cells share, or none (a kind of 0).
packedhead common(const dataelement* e, uint64_t n) {
  const packedhead first{e[0].kind, e[0].form, e[0].attributes};
  if (!packablekind(first.kind) || (first.attributes & (NAMED | HIDDEN))) return {};
  for (uint64_t i = 1; i < n; ++i)
    if (e[i].kind != first.kind || e[i].form != first.form || e[i].attributes != first.attributes)
      return {};
  return first;
}

template <class T, class F>
void packinto(void* block, const dataelement* e, uint64_t n, F value) {
  T* to = packedbase<T>(block);
  for (uint64_t i = 0; i < n; ++i) to[i] = value(e[i]);
}

}  // namespace

void settlelayout(point& p) {
  if (!packing || p.rank < 1 || ispacked(p) || !p.data_pointer || p.elements < 2 ||
      (p.flags & (COMPLEXED | STRUCTURED | HASFILE | ISSTRUCTURE)) ||
      blockcount(p.data_pointer) != 1)
    return;
  const uint32_t kinds = p.flags & KINDBITS;
  if (kinds != HASINTEGER && kinds != HASREAL && kinds != HASASCII) return;
  const dataelement* e = cells(p);
  const uint64_t n = p.elements;
  const packedhead h = common(e, n);
  if (!h.kind || kindflag(h.kind) != kinds) return;
  void* block = newpacked(h.kind, h.form, h.attributes, n);  // should this fail, p is as it was
  switch (h.kind) {
    case INTEGER:
      packinto<int64_t>(block, e, n, [](const dataelement& c) { return c.integer; });
      break;
    case REAL: packinto<double>(block, e, n, [](const dataelement& c) { return c.real; }); break;
    default:
      packinto<unsigned char>(block, e, n, [](const dataelement& c) { return c.ascii; });
      break;
  }
  release(p.data_pointer);
  p.data_pointer = static_cast<dataelement*>(block);
  p.flags |= PACKED;
}

bool halfmade(const point& p) {
  if (p.rank < 0 || p.elements == 0) return false;
  if (!p.data_pointer) return true;
  if (ispacked(p)) return false;
  auto cells = cellsinbytes(static_cast<uint64_t>(blocksize(p.data_pointer)));
  for (uint64_t i = 0; i < p.elements && i < cells; ++i)
    if (cellat(p, i).kind == 0) return true;
  return false;
}
