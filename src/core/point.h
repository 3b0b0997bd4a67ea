// The two cells of the value model: the point (an instruction, a stack entry, a bound value)
// and the data element its shape and data blocks are made of, each 40 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/kinds.h"

struct point;
struct symtab;

// The cell of data blocks and shape blocks.
struct dataelement {
  int32_t kind;
  uint16_t form;
  uint16_t attributes;
  union {
    struct {
      // The name slot: a counted name when NAMED, an octonion's extra block, a file's name.
      char* name;
      union {
        struct {
          uint64_t slot1, slot2, slot3;
        };
        unsigned char ascii;
        uint16_t unicode;
        int64_t integer;
        double real;
        double complex[2];   // real and imaginary part
        double* octonion;    // an octonion block of eight doubles, real part first
        point* subarray;     // a box holding the nested point
        struct {
          FILE* stream;
          void* fileblock;   // a counted block or none
          point* filebox;    // a box holding a copy of OPEN's second operand
        } file;
        struct {
          uint64_t unused1, unused2;
          point* body;       // an element of negative kind is read as a point: its data pointer
        } instruction;
      };
    };
    // A quaternion's four doubles begin in the name slot, real part first.
    double quaternion[4];
  };
};

// The record of instructions, stack entries, bound values, function values and nested items.
struct point {
  int32_t rank;
  uint32_t flags;
  union {
    dataelement* shape_pointer;  // of a value: its shape block
    char* name;                  // of a variable, address, function or operator point
  };
  union {
    int16_t depth;       // of a value
    uint16_t opcode;     // of an OPERATOR point
    int16_t arguments;   // of a FUNCTION point; negative: the caller's whole stack
    uint16_t target;     // of a LABEL point of a body marked to run with its JUMP (JUMPS,
                         // JUMPSYES, JUMPSNO): the position in the body the JUMP goes to, or 0
                         // (marktargets)
    uint16_t slotindex;  // of a LOCALVARIABLE or LOCALADDRESS point: its slot's index counted
                         // from 1 where that is at most 65,535, else 0 (its cell's integer, from
                         // 0, holds it however large), so that its run reads no cell
    uint16_t opening;    // of a function's body's header, which no run steps: how a call opens
                         // its frame (below); the function's own point keeps its arguments
  };
  union {
    struct {
      // Of a point of a programme: the step it begins with the points after it, written once
      // the programme is whole (below); every kind of point keeps it here, and a value never
      // does.
      uint8_t step;
      union {
        uint8_t scope;  // of ADDRESS and VARIABLE points: where the name is looked for and made
                        // (namescope)
        uint8_t then;   // of any other point whose step holds a pair: how the step goes on after
                        // the pair's instruction (below), read with the step
      };
    };
    uint16_t locals;        // of a function's body's first point, its header, which no run
                            // steps: the local slots its frame opens with (localsof)
  };
  union {
    uint32_t elements;
    struct {
      union {
        uint16_t aux;     // of OPERATOR points; FORGOTTEN of a forgotten name's meaning
        uint16_t stores;  // of a body's FUNCTIONEND point: the stores into slots its call's
                          // opening takes (below)
      };
      union {
        uint16_t inneraux;  // of an IF_YES or IF_NO point: the aux of the instruction it
                            // conditions
        struct {
          uint8_t inplace;   // of a body's FUNCTIONEND point: whether its `stores` are in place
                             // (below)
          uint8_t discards;  // of a body's FUNCTIONEND point: whether its body's code begins
                             // with a DISCARD (below)
        };
      };
    };
  };
  union {
    symtab* context;     // of an instruction point
    struct {
      int32_t first, last;
    };
  };
  union {
    dataelement* data_pointer;  // of a value: its data block
    point* body;                // of a FUNCTION point its body; of a name, the bound point
  };
};

// A name's scope: a plain name, looked for and made among the globals (SGIG); a "_name", looked
// for along the calling contexts and made among the globals (SAIG); a "$name", looked for so and
// made in the running function's own table (SAIL); a ".name", looked for and made in its
// function's own table alone (SLIL).
namespace namescope {
enum : uint8_t { SGIG = 1, SAIG, SAIL, SLIL };
}
// The step a point of a programme begins with the points after it (its `step`), written once the
// programme is whole (translator/pairmarks): the run's one switch where nothing watches the run,
// so that no step looks at the points after it to find out what it is. A point marked so bears
// no condition mark, but for a label, whose conditioned JUMP after it is conditioned alike. Any
// other point (0) runs as it stands.
enum : uint8_t {
  // A plain number or character scalar constant and the plain instruction of the dyadic scalar
  // class after it; with CHECKS (PAIRCHECK), and the plain CHECK after that instruction.
  PAIRS = 0x1,
  CHECKS = 0x2,
  PAIRCHECK = PAIRS | CHECKS,
  // A plain DUPLICATE, a plain SWAP, a slot's value or a name's value, and the constant marked
  // PAIRS after it; NAMECHECK, a name's value before a constant marked PAIRCHECK.
  DUPLICATEPAIR = 0x4,
  SWAPPAIR,
  SLOTPAIR,
  // NAMESTORE: a name's value before a constant marked PAIRS, and after its instruction an
  // address of the same name, looked for alike, marked SETS: the pair's result becomes the
  // name's value (before NAMEPAIR, whose way it takes where it cannot store).
  NAMESTORE,
  NAMEPAIR,
  NAMECHECK,
  // An address, a name's or a slot's, and the plain SET or ASSIGN after it.
  SETS,
  ASSIGNS,
  // A label and the plain JUMP after it, or the IF_YES or IF_NO of JUMP after it.
  JUMPS,
  JUMPSYES,
  JUMPSNO,
  // A plain instruction of the dyadic scalar class and the end of the body or the RETURN after it.
  ENDS,
  // A plain CHECK and the IF_NO or IF_YES after it (DECIDESYES); with DECIDESENDS, one that
  // conditions the end of the body or a RETURN; with DECIDESJUMPS, a label conditioned as the
  // JUMP after it is (marked JUMPSYES or JUMPSNO), in place of the IF_YES or IF_NO; with
  // DECIDESVALUE, a slot's value or a plain constant conditioned as the IF_YES or IF_NO of the
  // end of the body or a RETURN after it, in its place.
  DECIDES = 0x10,
  DECIDESYES = 0x1,
  DECIDESENDS = 0x2,
  DECIDESJUMPS = 0x4,
  DECIDESVALUE = 0x8,
  // A slot's value and the plain instruction after it that reads it, the value read where the
  // slot holds it and never pushed: its RANK (SLOTRANK; its `then` the constant's after RANK
  // where that is marked PAIRCHECK and goes on with nothing but the CHECK and its decision, which
  // the step takes with it), its FIRST (SLOTFIRST) or FIRST ELEMENT (SLOTOPENED), or its REST and
  // the FIRST ELEMENT after that (SLOTSECOND). SLOTPICKS: a slot's value, the same slot's value,
  // SHAPE, INTERVAL, a slot's value, a comparison and COMPRESS: the elements of the first whose
  // indices so compare with the other's value, neither value pushed nor the indices made;
  // SLOTPICKSFIRST, the same with FIRST after the slot's value compared with. SLOTJOINS: a slot's
  // scalar, RAVEL and CATENATE, the element joined onto the top, never made a vector of its own;
  // SLOTFIRSTJOINS, the same with FIRST after the slot's value, its vector's first element joined.
  // SLOTFIRSTCHECKS: a slot's FIRST before a constant pair marked PAIRCHECK, its `then` the
  // constant's, which the step takes with it where it can, as a RANK's does.
  SLOTRANK = 0x20,
  SLOTFIRST,
  SLOTOPENED,
  SLOTSECOND,
  SLOTPICKS,
  SLOTPICKSFIRST,
  SLOTJOINS,
  SLOTFIRSTJOINS,
  SLOTFIRSTCHECKS,
  // A name's value and the plain instruction of the dyadic scalar class after it, the value read
  // where it stands as the instruction's right operand, never pushed; NAMESOPERANDS, a name's
  // value before one marked NAMEOPERAND, the instruction's left operand, read so too.
  NAMEOPERAND = 0x30,
  NAMESOPERANDS,
};
// How the step of a point that begins a pair (a constant, a DUPLICATE, a SWAP or a slot's value:
// a name's point keeps its scope there) goes on after the pair's instruction (its `then`),
// written with its `step` from the marks of the points after it, so that the run reads only
// the mark of the point it stands at: THENCHECK, with the plain CHECK after the instruction; with
// that, THENDECIDES, with the IF_YES (THENYES) or IF_NO after the CHECK where it is decided at
// once; THENENDS, with the end of the run, the one after the instruction or the one the IF_YES
// or IF_NO conditions; THENJUMPS, with the conditioned label and JUMP after the CHECK in place
// of the IF_YES or IF_NO (or, as the CHECK's mark names them, the conditioned value and end of
// the run), skipped or taken at once. A selection by indices (SLOTPICKS, SLOTPICKSFIRST) goes on
// with the plain CATENATE after its COMPRESS where its `then` is THENJOINS: the elements selected
// joined onto the top, never made a value of their own; with the plain REVERSE after it where its
// `then` is THENREVERSES: the elements selected in the reverse order. A pair marked PAIRS (and
// the step that takes it) goes on with the name after its instruction where its `then` is
// THENNAMES: the name run at once, its own step with it, as the loop would run it there; not a
// name that stores its pair back (NAMESTORE) nor one under a condition mark.
enum : uint8_t {
  THENCHECK = 0x1,
  THENDECIDES = 0x2,
  THENYES = 0x4,
  THENENDS = 0x8,
  THENJUMPS = 0x10,
  THENJOINS = 0x20,
  THENREVERSES = 0x40,
  THENNAMES = 0x80,
};
// A body's FUNCTIONEND point's `stores`, written with the marks: how many of the body's first
// points are pairs of a slot's address and a plain SET (marked SETS), each into a slot of its own, no
// more than its function's arguments nor MAXSTORES: a call whose frame opens with nothing
// watching stores the top arguments into those slots as it opens the frame, as those points
// would, and starts after them. Its `inplace`: the stores take each of the function's arguments
// into the slot of its own place, the last into the slot of the last argument first, so that a
// frame opened with them is the arguments where they stand, below the slots left unset. Its
// `discards`: the body begins by discarding its top argument, which LOOP, whose body's counter
// goes as it is pushed, then leaves unpushed between two turns.
constexpr uint16_t MAXSTORES = 4;

// How a call of a function opens its frame, on its body's header (`opening`), written with the
// body's marks from its arguments, its slots, its own table and the stores it opens with, so that
// the call reads one field of the header it reads already. OPENSPLAIN: no slots and no table of
// its own, the frame its arguments where they stand. OPENSINPLACE: no table of its own and one
// slot for each argument, each stored into the slot of its own place by the body's first points
// (`inplace`): the frame its arguments where they stand too, those points skipped where nothing
// watches. OPENSAPART: any other (slots above the arguments, stores apart from their places, a
// table of its own, the caller's whole stack), which the call works out from the body.
enum frameopening : uint16_t { OPENSAPART, OPENSPLAIN, OPENSINPLACE };

// The local slots the function f's frame opens with, which its body's header holds.
inline uint16_t localsof(const point& f) { return f.body[0].locals; }

static_assert(sizeof(point) == 40 && sizeof(dataelement) == 40);
static_assert(offsetof(point, flags) == 4 && offsetof(point, shape_pointer) == 8 &&
              offsetof(point, depth) == 16 && offsetof(point, step) == 18 &&
              offsetof(point, scope) == 19 &&
              offsetof(point, elements) == 20 && offsetof(point, aux) == 20 &&
              offsetof(point, inneraux) == 22 && offsetof(point, context) == 24 &&
              offsetof(point, data_pointer) == 32);
static_assert(offsetof(dataelement, form) == 4 && offsetof(dataelement, attributes) == 6 &&
              offsetof(dataelement, name) == 8 && offsetof(dataelement, slot1) == 16 &&
              offsetof(dataelement, quaternion) == 8);

// A 40-byte cell (a point or a data element) held in three pieces (16, 16 and 8 bytes), so that
// a copy goes through registers: a copy of the whole struct may be compiled to a string move,
// which costs a small copy several times over, or kept aside in memory.
struct cellpieces {
  using wide = uint64_t __attribute__((vector_size(16)));
  wide w0, w1;
  uint64_t w2;
};
inline cellpieces loadcell(const void* from) {
  static_assert(sizeof(point) == 40 && sizeof(dataelement) == 40);
  auto* f = static_cast<const unsigned char*>(from);
  cellpieces c;
  std::memcpy(&c.w0, f, 16);
  std::memcpy(&c.w1, f + 16, 16);
  std::memcpy(&c.w2, f + 32, 8);
  return c;
}
inline void storecell(void* to, const cellpieces& c) {
  auto* t = static_cast<unsigned char*>(to);
  std::memcpy(t, &c.w0, 16);
  std::memcpy(t + 16, &c.w1, 16);
  std::memcpy(t + 32, &c.w2, 8);
}
inline void copycell(void* to, const void* from) { storecell(to, loadcell(from)); }

// A value point's pieces made of its fields (first and last 0) in registers, to be written as
// loadcell reads them: a point written field over field and read whole at once (the step after a
// RANK or a FIRST, a call's opening, the copy out of a place it was made in) waits for the
// stores to drain. The pieces are held in vector registers, which the compiler knows nothing of:
// of constant fields it would store words, which a read of a piece cannot take from the stores
// either. `marks` are the step and then bytes (marksof).
inline uint16_t marksof(const point& p) { return static_cast<uint16_t>(p.step | p.then << 8); }
inline cellpieces valuepieces(int32_t rank, uint32_t flags, const dataelement* shape, int16_t depth,
                              uint32_t elements, const dataelement* data, uint16_t marks = 0) {
  cellpieces c{cellpieces::wide{static_cast<uint32_t>(rank) | uint64_t{flags} << 32,
                                reinterpret_cast<uint64_t>(shape)},
               cellpieces::wide{static_cast<uint16_t>(depth) | uint64_t{marks} << 16 |
                                    uint64_t{elements} << 32,
                                0},
               reinterpret_cast<uint64_t>(data)};
  asm("" : "+x"(c.w0), "+x"(c.w1));
  return c;
}
// A programme's point as the value it pushes, its condition marks (CONDITIONAL, YES) and its step
// cleared in the pieces, so that the copy the end of its run makes of it is forwarded whole.
inline cellpieces pushedpieces(const point& p) {
  cellpieces c = loadcell(&p);
  c.w0 &= cellpieces::wide{~(uint64_t{CONDITIONAL | YES} << 32), ~uint64_t{0}};
  c.w1 &= cellpieces::wide{~(uint64_t{0xff} << 16), ~uint64_t{0}};  // the step byte
  return c;
}
// A scalar point of one element so written.
inline void storescalar(point* to, uint32_t flags, uint16_t marks, dataelement* data) {
  storecell(to, valuepieces(0, flags, nullptr, 0, 1, data, marks));
}
