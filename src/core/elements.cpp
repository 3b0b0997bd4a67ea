#include "core/elements.h"

#include "core/refderef.h"

bool packing = true;

void* newpacked(int32_t kind, uint16_t form, uint16_t attributes, size_t n) {
  void* block = newunsetblock(keptsize(packedbytes(kind, n)));
  *static_cast<packedhead*>(block) = {kind + PACKEDKIND, form, attributes};
  return block;
}

void unpack(point& p) {
  const uint64_t n = p.elements;
  dataelement* made = newunsetdata(n);  // should this fail, p is as it was
  // Each cell written whole from one made with the head's kind, form and attributes.
  const packedhead& h = headof(p);
  dataelement e{};
  e.kind = h.kind - PACKEDKIND;
  e.form = h.form;
  e.attributes = h.attributes;
  switch (e.kind) {
    case INTEGER:
      for (uint64_t i = 0; i < n; ++i) e.integer = packedintegers(p)[i], made[i] = e;
      break;
    case REAL:
      for (uint64_t i = 0; i < n; ++i) e.real = packedreals(p)[i], made[i] = e;
      break;
    default:
      for (uint64_t i = 0; i < n; ++i) e.ascii = packedcharacters(p)[i], made[i] = e;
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
