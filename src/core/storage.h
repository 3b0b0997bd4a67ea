// The storage under counted blocks. Small blocks come from the C allocator. Large ones are
// mapped straight from the system, aligned to a huge page and advised to be backed by huge
// pages, so that a fresh result of millions of elements is faulted in 2 MiB at a time rather
// than 4 KiB; fresh pages are zero, so such a block is zero-filled without being written. Where
// the system refuses the advice the mapping works on small pages as before.
//
// Which of the two a piece of storage is follows from its size alone, so every call is given
// the size the storage was got or last resized with.
//
// A few mappings given back are kept, their pages still backed, for requests of storage whose
// every byte the caller sets (getunsetstorage): writing over pages the process has already costs
// a fraction of having fresh ones faulted in and cleared by the system. Zero-filled storage is
// always a fresh mapping, which is cheaper than clearing a kept one.
#pragma once

#include <cstddef>

// Zero-filled storage of `bytes` bytes; null when there is none.
void* getstorage(size_t bytes);
// Storage of `bytes` bytes whose contents are not set, for a caller that writes every byte
// before anything reads one; a kept mapping of the same length when there is one. Null when
// there is none.
void* getunsetstorage(size_t bytes);
// Gives back storage of `bytes` bytes.
void putstorage(void* storage, size_t bytes);
// Storage of `bytes` bytes holding the first bytes of `storage` (of `old` bytes) and zero
// after them, where `storage` was or elsewhere; null when there is none, and then `storage`
// is as it was.
void* resizestorage(void* storage, size_t old, size_t bytes);

// From this size on storage is mapped (the C allocator serves everything when sanitizers
// must see every allocation).
extern const size_t MAPPEDSTORAGE;
