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
// always a fresh mapping, which is cheaper than clearing a kept one. The mappings kept hold at
// most a quarter of the machine's memory, so that a loop over results of billions of bytes finds
// its block kept too. Blocks of the C allocator from 64 KiB on are got in size classes (a
// quarter of a power of two apart) and a few given back are kept, up to 64 MiB, for the next
// request of their class, unset or zero-filled (cleared then): else a loop whose temporaries
// outgrow the allocator's trim threshold has its heap grown and trimmed, and its pages faulted
// in again, at every turn. What is kept never changes what fits: any call to the system that
// finds no room, small or mapped, is made once more after everything kept has gone back. The C++
// library's requests follow the same rule: storage.cpp defines every form of the global
// operator new and delete on the C allocator.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// Zero-filled storage of `bytes` bytes; null when there is none.
void* getstorage(size_t bytes);
// Storage of `bytes` bytes whose contents are not set, for a caller that writes every byte
// before anything reads one; a kept mapping of the same length or a kept block of the same
// class when there is one. Null when
// there is none.
void* getunsetstorage(size_t bytes);
// Gives back storage of `bytes` bytes.
void putstorage(void* storage, size_t bytes);
// Storage of `bytes` bytes holding the first bytes of `storage` (of `old` bytes) and zero
// after them, where `storage` was or elsewhere; null when there is none, and then `storage`
// is as it was.
void* resizestorage(void* storage, size_t old, size_t bytes);

// What the running thread keeps above the storage (its kept blocks, core/keptblocks.h), given
// back by this when a call to the system finds no room, as what the storage keeps itself is:
// true when anything was kept. Set by the thread's keeping while it lasts, none otherwise.
extern thread_local bool (*threadgiveback)();

// Whether the test hook below refuses requests: while it does, the blocks a thread keeps by their
// size (core/keptblocks.h) are not handed out again, so that each such block is a request the hook
// counts and may refuse, as a test that refuses every request in turn expects. Never set in the
// interpreter.
extern std::atomic<bool> refusalsarmed;

// From this size on storage is mapped (the C allocator serves everything when sanitizers
// must see every allocation).
extern const size_t MAPPEDSTORAGE;

#if defined(PELMAR_STORAGEHOOK)
// A test hook that makes storage refuse a request on purpose, so that tests reach the paths
// that run out of storage without exhausting the machine. It is built only into the library the
// tests link (PELMAR_STORAGEHOOK), never into the interpreter. failstorage arms it: from that call
// on, each thread of `threads` counts its own requests (every getstorage, getunsetstorage,
// resizestorage and every form of operator new, small and mapped, zero-filled, unset and
// resized alike; putstorage and delete are none), and its `n`-th one (n >= 1) is refused; the
// requests before and after it are served. With `storagerefusal::request` the request fails
// (null, or bad_alloc from a throwing new) after what was kept has gone back, as when the system
// has no room even then. With `storagerefusal::firsttry` only the first call the request makes
// to the system fails, as when the room is there once what was kept has gone back: the request
// succeeds when anything was kept or when it made no call (kept storage taken), and fails when
// nothing was kept. Arming again restarts every thread's count; stopfailingstorage disarms. The
// thread that arms is `main`; `workers` are all others, and the thread that arms while it runs a
// worker's slice (a join runs those no worker has taken yet). keptstorage tells tests the bytes
// of the mappings and blocks kept at the moment.
enum class storagethreads : uint8_t { main, workers, any };
enum class storagerefusal : uint8_t { request, firsttry };
void failstorage(storagethreads threads, int64_t n,
                 storagerefusal how = storagerefusal::request);
void stopfailingstorage();
size_t keptstorage();
#endif
