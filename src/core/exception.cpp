/*
 * Reports errors, interrupts and fault signals, and unwinds from them. `exception` prints a code's
 * text and, for an error, its surroundings; `exceptionjump`, `endjump` and `interruptjump` throw a
 * `pelmar_error` that carries the code. Signals enter through `signalexception`: an interrupt just
 * leaves its number in flags, which `interruptjump` later turns into a throw from ordinary code,
 * while a fault jumps to `fault_jump` or stops the process. Signals share the code space as
 * negative codes from SIGNALCODES down. `installhandlers` has to run first, since recovery from a
 * fault gives back the mask it saves.
 */
#include "core/exception.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "core/printer.h"

// A hook that may stay null. `exception` calls it before it lists the top of the stack.
void (*joinpending)();
// The number of the interrupt still to be reported, 0 for none. The handler writes it and
// `interruptjump` takes and clears it, hence the type, which a handler may store to.
volatile sig_atomic_t interrupted;
// Set by every interrupt, also one that comes while `translating` is set, when `interrupted` and
// `attention` stay as they are.
volatile sig_atomic_t lineinterrupt;
// Raised to 1 together with `interrupted`, as one flag to test.
volatile sig_atomic_t attention;
// Where a fault on the main thread resumes; null when there is nothing to resume, and then a fault
// stops the process. The function that filled the buffer must still be running whenever this is
// set, since a jump into a frame that has returned is undefined.
sigjmp_buf* fault_jump;
// While nonzero, an interrupt is noted in `lineinterrupt` alone, and a bus error takes the
// system's default action instead of being recovered.
volatile sig_atomic_t translating;

namespace {

// One row of the table that `errors` searches. The number a reader sees is typed into the text,
// not made from `code`, so a new row needs both.
struct message {
  int code;
  const char* text;
};

// Sorted by code; the codes missing here share the farewell text.
constexpr message messages[] = {
    {0, "--- Hello. (0) ---"},
    {1, "1 - non empty variables of dissimilar type are invalid to dyadic."},
    {2, "2 - arguments to catenate aren't conformable."},
    {3, "3 - invalid axis."},
    {4, "4 - invalid left argument to compress/expand derived function."},
    {5, "5 - arguments to matrix divide must have ranks <= 2."},
    {6, "6 - # rows m/b >= # columns in right argument to matrix divide and inverse."},
    {7, "7 - row dimension must match in the two arguments to matrix divide."},
    {8, "8 - right argument to matrix divide or inverse isn't invertible."},
    {9, "9 - invalid axis value"},
    {10, "10 - right argument to reshape must be of rank 0 or 1."},
    {11, "11 - can't reshape something from nothing."},
    {12, "12 - invalid constant."},
    {13, "13 - an empty vector and undefined identity in reduce."},
    {14, "14 - the arguments to format must be numeric."},
    {15, "15 - the right argument to take or drop can't have rank > 1."},
    {16, "16 - in take or drop, the right's count must equal left's rank."},
    {17, "17 - dyadic function arguments are not conformable."},
    {18, "18 - character-to-real conversion isn't supported."},
    {19, "19 - character-to-integer conversion isn't supported."},
    {20, "20 - an arithmetic (+-/) or math (sin, cos) function failed."},
    {21, "21 - conversion from numeric to character is not supported."},
    {22, "22 - ivalue has been passed an empty variable."},
    {23, "23 - this name has no meaning yet. Please ASSIGN or SET it first."},
    {24, "24 - dimensions must conform in inner product and decode."},
    {25, "25 - the left argument to dyadic format has the wrong rank."},
    {26, "26 - the left argument to format has incorrect length."},
    {27, "27 - out of main storage."},
    {28, "28 - a width is too large in format."},
    {29, "29 - a width is too small in format."},
    {30, "30 - no match, count of nonzero left items and right's axis in expand."},
    {31, "31 - no match, left count and right's axis in compress/replicate."},
    {32, "32 - no match, left count and right's rank in transpose."},
    {33, "33 - left is missing a positive integer from 0 to n in transpose."},
    {34, "34 - index out of range."},
    {35, "35 - bad number of replacements in indexv."},
    {36, "36 - invalid argument to factorial."},
    {37, "37 - argument to iroll is less than 0."},
    {38, "38 - integer division by 0."},
    {39, "39 - real division by 0."},
    {40, "40 - unsupported values to binom function."},
    {41, "41 - arguments to deal must be 1 item long."},
    {42, "42 - arguments to deal must be positive integers."},
    {43, "43 - right must be <= left in deal."},
    {44, "44 - null argument to quadout or execdyam."},
    {46, "46 - error."},
    {47, "47 - argument to grade can't be character"},
    {48, "48 - right argument to rotate has bad shape."},
    {49, "49 - shapes of left and right excluding axis must match in rotate."},
    {50, "50 - shapes of left and right must match in laminate."},
    {51, "51 - axis must be positive in laminate."},
    {52, "52 - axis too large in laminate."},
    {53, "53 - wrong number of indices to indexm"},
    {54, "54 - index out of range in indexm."},
    {55, "55 - error in assign - cannot assign to non-variable."},
    {56, "56 - argument to execute has rank greater than one."},
    {57, "57 - argument to execute must be character."},
    {58, "58 - syntax error."},
    {59, "59 - argument not found where expected during execute."},
    {60, "60 - missing result during execute."},
    {61, "61 - stack not empty at end of expression in execute."},
    {62, "62 - invalid result from execute."},
    {63, "63 - missing operator/function during execute processing."},
    {64, "64 - unexpected bracketed value."},
    {65, "65 - unknown function found during dyadic execute processing."},
    {66, "66 - right argument to assignment must be a variable name."},
    {67, "67 - missing monadic argument during execute processing."},
    {68, "68 - scalar can't be indexed."},
    {69, "69 - unknown argument type during execute."},
    {70, "70 - missing right argument during execute."},
    {71, "71 - null argument during monadic processing in module execmonb."},
    {72, "72 - invalid scalar function used with reduce or scan."},
    {73, "73 - unknown monadic function."},
    {74, "74 - missing scalar function/operator to the left of OUTERPRODUCT operator."},
    {75, "75 - only comparison / bitwise logic can be applied to character data."},
    {76, "76 - scan does not accept a left argument."},
    {77, "77 - apl null (jot) must be succeeded by a period."},
    {78, "78 - null output from dot product."},
    {79, "79 - missing scalar function/operator to the left of REDUCE/SCAN operator."},
    {80, "80 - left bracket not found when expected in execute."},
    {81, "81 - semicolon not found when expected in execute."},
    {82, "82 - token expected to the left of left bracket."},
    {83, "83 - axis must be a one-element vector or scalar."},
    {84, "84 - artanh argument > 1."},
    {85, "85 - right value to circular function must be integer -7 thru 7."},
    {86, "86 - denominator of exponent must be odd if left negative to power."},
    {87, "87 - exponent must approximate rational number if left negative to power."},
    {88, "88 - system variable not yet implemented."},
    {89, "89 - axis indicated where it's not accepted."},
    {90, "90 - input to quad fx m/b character matrix, or nested vector."},
    {91, "91 - can't assign to a label."},
    {92, "92 - variable size is too big for this implementation."},
    {93, "93 - invalid syntax in function header."},
    {94, "94 - user function without result must stand alone."},
    {95, "95 - invalid syntax = right arrow then cap_null in function."},
    {96, "96 - a local name can't be repeated in a function header."},
    {97, "97 - local variable names and labels can't be synonyms in a function."},
    {98, "98 - no returned value from user function when expected."},
    {99, "99 - unknown command."},
    {100, "100 - file doesn't exist."},
    {101, "101 - file can't be created."},
    {102, "102 - file can't be opened."},
    {103, "103 - file can't be written to."},
    {104, "104 - file can't be closed."},
    {105, "105 - file can't be read from."},
    {106, "106 - workspace version not supported."},
    {107, "107 - )save specifies an existing workspace which is not the current."},
    {108, "108 - )save where?."},
    {109, "109 - input to quadcr m/b a non-empty character vector."},
    {110, "110 - input to quadcx or quadnc m/b character vector or matrix."},
    {111, "111 - left argument to quadnl m/b character vector."},
    {112, "112 - bad number of replacement values in indexm."},
    {113, "113 - right argument to reshape must contain only zero or positive integers."},
    {114, "114 - del editor expected a function name."},
    {115, "115 - del editor found function name already in use."},
    {116, "116 - del editor didn't find named function to edit."},
    {117, "117 - quad nl accepts only values 1, 2, and 3 in the right argument."},
    {118, "118 - not grouped, name in use.."},
    {119, "119 - group name is undefined."},
    {120, "120 - no function is currently suspended to branch in."},
    {121, "121 - left argument to replicate may contain only positive values."},
    {122, "122 - ranks differ in disclose."},
    {123, "123 - invalid axes."},
    {124, "124 - arguments inconsistent in pick."},
    {125, "125 - nested variable is argument to integer()."},
    {126, "126 - bad left argument to n-wise."},
    {127, "127 - item out of place."},
    {128, "128 - length error."},
    {129, "129 - rank error."},
    {130, "130 - argument of complex gamma function too close to a pole."},
    {131, "131 - invalid data type for format by example."},
    {132, "132 - invalid model for format by example."},
    {133, "133 - domain error."},
    {134, "134 - items of right to form m/b simple numeric scalar or character vector."},
    {135, "135 - partition needs left to be simple vector of nonnegative integers."},
    {136, "136 - real argument to acosh must not be less than 1."},
    {137, "137 - dyadic function arguments are not of same rank."},
    {138, "138 - argument to jump and goto must be NIL, 0 or positive integer."},
    {139, "139 - can not use a non-initialized JUMP address."},
    {140, "140 - can not use a non-initialized GOTO address."},
    {141, "141 - reallocation failed - probably out of memory."},
    {142, "142 - INTERVAL is not available for given data type."},
    {143, "143 - monadic operator argument is not conformable."},
    {144, "144 - DEAL is not available for given data type."},
    {145, "145 - ADDRESS is not a valid argument to operator reduce/scan."},
    {146, "146 - resulting array is too big for internal representation."},
    {147, "147 - no CHECK before IF_YES in the sentence."},
    {148, "148 - no CHECK before IF_NO in the sentence."},
    {149, "149 - characters may be multiplied only by boolean values."},
    {150, "150 - local variable names must be integers > 0."},
    {151, "151 - local variables can only be used in functions declaring them."},
    {152, "152 - local variable number greater then the number of local variables declared for this function."},
    {153, "153 - a scalar argument to INTERVAL must consist only of INTEGER elements."},
    {154, "154 - the argument to INTERVAL must be a scalar or a 1-, 2- or 3-element vector."},
    {155, "155 - character INTERVAL can not have a step specified."},
    {156, "156 - in character INTERVAL both from and to must be characters."},
    {157, "157 - all arguments to INTERVAL shall be of the same dimensionality."},
    {158, "158 - the specified INTERVAL would be infinite."},
    {159, "159 - ADDRESS is not a valid argument to transpose."},
    {161, "161 - DECAPSULATE can not work on character data. Use DEASCII instead."},
    {162, "162 - Incompatible data types for the dyadic operator."},
    {163, "163 - ENASCII can turn only INTEGERs into CHARACTERs."},
    {164, "164 - Mathematical operations can not be executed on non-BINARY character data."},
    {200, "200 - Scalar operations can not be executed on OPERATORs"},
    {201, "201 - COLLECTFROMMARK could not find the MARK on stack"},
    {202, "202 - PARALLEL can be specified only by a single element integer"},
    {203, "203 - SERIAL can be specified only by a single element integer"},
    {204, " PARALLEL will cap the number of processors/threads to this amount"},
    {205, "204 - the regular expression can only be defined by character data."},
    {206, "205 - the regular expression must be a vector or scalar."},
    {207, "207 - ATOMs can not contain structured data."},
    {208, "207 - numeric ATOMs can have up to 8 elements."},
    {700, "700 - Warning: INPUT returned more than 1 result on stack.\n      Discarding all but the last (topmost) element."},
    {701, "701 - the file for READ can only be named by character data."},
    {702, "702 - the file name for READ must be a vector or scalar."},
    {703, "703 - the file for WRITE can only be named by character data."},
    {704, "704 - the file name for WRITE must not be structured."},
    {705, "705 - cannot open the file to APPEND to."},
    {706, "706 - the file can only be named by character data."},
    {707, "707 - the file name must not be structured."},
    {708, "708 - the file for SAVE can only be named by character data."},
    {709, "709 - the file name for SAVE must not be structured."},
    {710, "710 - cannot open the file to READ."},
    {711, "711 - cannot open the file to WRITE to."},
    {712, "712 - cannot open the file requested."},
    {713, "713 - cannot open the file to SAVE to."},
    {714, "714 - cannot open the file to LOAD from."},
    {715, "715 - the file for LOAD can only be named by character data."},
    {716, "716 - the file name for LOAD must not be structured."},
    {720, "720 - the access to files in this directory is not allowed."},
    {721, "721 - the file for DUMPSTACK can only be named by character data."},
    {722, "722 - the file name for DUMPSTACK must not be structured."},
    {723, "723 - cannot open file to DUMP the STACK to."},
    {724, "724 - the file for REMEMBER can only be named by character data."},
    {725, "725 - the file name for REMEMBER must not be structured."},
    {726, "726 - cannot open the file to REMEMBER to."},
    {727, "727 - CLOSE can work only on structures of FILEs opened with OPEN."},
    {728, "728 - REWIND can work only on structures of FILEs opened with OPEN."},
    {800, "800 - not enough arguments on stack for the reqested operation."},
    {801, "801 - argument to IF must be scalar or one element."},
    {802, "802 - IF is not available for the given data type."},
    {803, "803 - argument to CHECK must be scalar or one element."},
    {804, "804 - CHECK is not available for the given data type."},
    {805, "805 - multidimensional logic decisions not available with CHECK."},
    {806, "806 - stack full."},
    {807, "807 - programme storage full."},
    {808, "808 - too many variables in a programme."},
    {809, "809 - the binary number is too long for any internal representation. Using only the first (leftmost) 64 binary digits, after stripping leading zeros."},
    {810, "810 - the binary number representing a character is too long for internal representation. Using only the first (leftmost) 8 binary digits."},
    {811, "811 - NUMBER can convert only _BINARY_ character data into numeric (INTEGER) form. For the conversion of ASCII data use DEASCII."},
    {850, "850 - The random number generator can be SEEDed only by single element integers or reals."},
    {949, "949 - Presently time can not be reversed. For a time machine, please address us before several billenia."},
    {950, "950 - the argument to YIELDTO must be a function."},
    {970, "970 - TRANSPOSE works only on spaces of up to 8 dimensions - implementation restriction."},
    {971, "971 - ENCAPSULATE can not work on structured spaces - implementation restriction."},
    {972, "972 - DECAPSULATE can not work on structured spaces - implementation restriction."},
    {973, "973 - DISCLOSE can not work on structured spaces - implementation restriction."},
    {974, "974 - ENLIST can not work on structured spaces - implementation restriction."},
    {975, "975 - RESULT and REEVALUATE work only on FUNCTIONs."},
    {976, "976 - LOOP works only on FUNCTIONs."},
    {977, "977 - LOOP count has to be a positive scalar integer."},
    {978, "978 - The LOOPed function has to leave on stack one argument less than it takes."},
    {979, "979 - LOOP can not work on NEADIC functions."},
    {980, "980 - LOOPed NILADICs may not leave anything on the stack."},
    {981, "981 - only ASCII vectors can be ASSEMBLEd."},
    {982, "982 - WRAP/REFLECT modifier available only for MASK."},
    {983, "983 - the length of the mask in each dimension may not be bigger than the appropriate data dimension + 1."},
    {984, "984 - the length of each mask dimension must be odd."},
    {985, "985 - the ranks of the mask and the data must be the same."},
    {986, "986 - only FUNCTIONs can be MASKed for now - implementation restriction."},
    {987, "987 - only monadic FUNCTIONs can be MASKed."},
    {988, "988 - LOOP/REPEAT can not work with functions having local variables."},
    {989, "989 - only monadic or dyadic FUNCTIONs can be EACHed."},
    {990, "990 - only FUNCTIONs can be EACHed for now - implementation restriction."},
    {991, "991 - an impossible case occured -- something is not as it should be."},
    {992, "992 - reduction/scan instruction ignored -- not implemented yet."},
    {993, "993 - instruction ignored -- not implemented yet."},
    {994, "994 - implementation restriction."},
    {995, "995 - only FUNCTIONs and ASCII vectors can be EXECUTEd."},
    {996, "996 - Unused exception"},
    {997, "997 - clearing state indicator to last suspended function."},
    {1001, "1001 - Warning: ENASCII can turn only INTEGERs into CHARACTERs. The data will not be converted."},
    {1002, "1002 - Warning: ENCAPSULATE not implemented for given data type. The data will not be converted."},
    {1003, "1003 - Warning: ENCAPSULATE can not work on COMLPLEXED STRUCTURED spaces. The data will not be converted."},
    {1004, "1004 - Warning: ENCAPSULATE can not work on multidimensional spaces. The data will not be converted."},
    {1100, "1100 - A shape of an object can not be so big. Please use smaller spaces."},
    {1101, "1101 - Reshape can not make structured shapes. They do not exist."},
    {1102, "1102 - Reshape can not make spaces in the form of characters!"},
};
// Stops the build when a row is lost or added unnoticed; a wanted change to the table changes this
// number too.
static_assert(std::size(messages) == 248);
// `errors` searches by halving, which finds rows only in ascending order. Two rows of one code
// would pass this check, and the search would then return the first of them.
static_assert(std::is_sorted(std::begin(messages), std::end(messages),
                             [](const message& a, const message& b) { return a.code < b.code; }));

// The text for every code without a row: ENDCODE, which has none, and gaps such as 45 and 160.
constexpr const char* farewell = "--- Good bye. (999) ---";
constexpr int ENDCODE = 999;
// Treated apart in `exception`, which prints the text but lists nothing.
constexpr int OUTOFSTORAGE = 27;
// On Linux SIGINT is 2 and SIGSEGV is 11, so they become -1002 and -1011. Being below zero, these
// codes cannot meet the positive ones of the table, which go up to 1102.
constexpr int SIGNALCODES = -1000;  // a caught signal s is reported as SIGNALCODES - s
constexpr int FAULTLIMIT = 3;       // segmentation and bus faults tolerated, the last one included

sigset_t runmask;  // the main thread's signal mask, which a recovered fault gives back

// Signal handlers may only use write(2), so the fault messages go out through this.
void say(const char* text) {
  // The length is counted by hand up to the NUL, which is not written.
  size_t n = 0;
  while (text[n]) ++n;
  ssize_t written = write(STDERR_FILENO, text, n);
  (void)written;  // nothing more can be done when standard error is gone
}

// Ends the process from inside a handler. `_exit` runs no exit functions and flushes no stdio
// buffers, work that could hang or fault again in a process interrupted at an arbitrary point;
// text still buffered for standard output is lost.
[[noreturn]] void stopprocess(int code) {
  say("\n--- SERIOUS INTERNAL ERROR ---\n--- PROCESSING STOPPED --- \n");
  // For SIGSEGV on Linux the code is -1011, whose low 8 bits make an exit status of 13.
  _exit(code);  // the system keeps the low 8 bits of the negative code
}

// The two signals a terminal sends on request of the user. They ask for a stop and leave the
// process sound, so they are kept apart from the faults throughout.
bool isinterrupt(int signal) { return signal == SIGINT || signal == SIGQUIT; }

// Reports a fault signal; stops the process at the third segmentation or bus fault.
void reportfault(int code) {
  // The subtraction that made the code also undoes it: -1000 - (-1011) is 11.
  int signal = SIGNALCODES - code;
  if (signal == SIGSEGV || signal == SIGBUS) {
    say("\nSEGMENTATION VIOLATION\n");
    // Counted before the test: the first two faults make 1 and 2 and return to be recovered, the
    // third makes 3 and does not return. Segmentation and bus faults share the one count.
    if (++interp.violations >= FAULTLIMIT) stopprocess(code);
  } else if (signal == SIGFPE) {
    // Not counted, so floating point exceptions alone do not bring the process to the limit.
    say("\nFloating point exception.\n");
  } else {
    say("\nUNKNOWN SIGNAL CAUGHT\n");
  }
}

}  // namespace

// Tells a catcher of `pelmar_error` whether the code came from an interrupt. -1002 gives signal 2,
// SIGINT, and is one; -1011 gives 11, a fault, and is not; 999 or 27 already fail the first test.
bool isinterruptcode(int code) { return code <= SIGNALCODES && isinterrupt(SIGNALCODES - code); }

// The text of a code, never null: a code without a row gets the farewell. The texts are constants,
// so the caller frees nothing.
const char* errors(int code) {
  // Finds the first row whose code is not below the one asked for. For a missing code that is the
  // next row, 46 for 45, or the end of the table for 1103.
  auto at = std::lower_bound(std::begin(messages), std::end(messages), code,
                             [](const message& m, int c) { return m.code < c; });
  // The end is tested before the row is read, and the code is compared because the row found may
  // belong to the next higher code.
  return at != std::end(messages) && at->code == code ? at->text : farewell;
}

// Prints a report and returns; unwinding is left to `exceptionjump`. A code of 0 or below is a
// mere message: its text is printed and no state changes, so -700 shows the warning of row 700. A
// positive code is an error, which also sets `interp.stepping` and lists the instruction and
// perhaps the top of the stack. Both `top` and `instruction` may be null, and their listing is
// then left out.
void exception(int code, point** top, point* instruction) {
  if (thisthread.onworker) return;  // a worker leaves every report to the join
  if (code <= 0) {
    std::fprintf(stderr, "\n%s", errors(-code));
    return;
  }
  // Set ahead of the storage test below, so that running out of storage leaves it set like any
  // other error.
  interp.stepping = 1;
  std::fprintf(stderr, "\n%s\n", errors(code));
  if (code == OUTOFSTORAGE) {
    // With this set, a later error lists the top of the stack too, as long as the flag is still
    // up; the storage error itself returns before that.
    interp.A_Problem = 1;
    return;  // listing needs storage that has just run out
  }
  std::fprintf(stderr, "\n");
  if (instruction) dump(stderr, "Instruction:\n", *instruction);
  // The top is listed just when an earlier event, such as an interrupt or exhausted storage, has
  // raised A_Problem. `top` points to the stack pointer, so both it and the pointer it leads to
  // are tested.
  if (top && *top && interp.A_Problem) {
    // Has to come before the listing: `**top` is read after the hook returns, so the listing shows
    // the stack as the hook leaves it.
    if (joinpending) joinpending();
    // The instruction's listing ends without a line end.
    dump(stderr, instruction ? "\nTop of stack:\n" : "Top of stack:\n", **top);
  }
}

// Reports the code and throws it, so it does not return to its caller. On a worker `exception`
// prints nothing, but the throw still happens, and the code in `pelmar_error` is then all that
// tells of the error. The code is thrown whatever its sign, so a mere message sent through here
// unwinds as well.
void exceptionjump(int code, point** top, point* instruction) {
  exception(code, top, instruction);
  throw pelmar_error{code};
}

// Leaves the run without a report: ENDCODE is thrown with nothing printed. `endprocess` is set
// before the throw, so that whoever catches it finds the flag in place.
void endjump() {
  interp.endprocess = 1;
  throw pelmar_error{ENDCODE};
}

// Turns a noted interrupt into a throw, from ordinary code where unwinding is allowed. It expects
// `interrupted` to be nonzero: with 0 the code would be -1000, which `isinterruptcode` does not
// take for an interrupt.
void interruptjump() {
  int code = SIGNALCODES - interrupted;
  // Cleared after the code is made from it and before the throw, so that one interrupt is not
  // reported twice. A second one that arrives between these two steps merges with the first.
  // `attention` and `lineinterrupt` are not touched here.
  interrupted = 0;
  // PrintOut is 1 while a listing is being printed, as in `at` of core/debugprint.cpp, so the
  // current line may be unfinished and gets its end first.
  if (interp.PrintOut) std::fprintf(stdout, "\n");
  std::fprintf(stdout, "\n** User interrupt. **\n");
  // Makes the next error that is given a stack list its top as well.
  interp.A_Problem = 1;
  throw pelmar_error{code};
}

// The handler of all the signals that `installhandlers` names, run at whatever point the thread
// had reached. An interrupt does no more than store to flags and return, since neither throwing
// nor stdio is allowed here. A fault may not simply return, because the faulting instruction would
// run again, so that path ends in a jump or in the end of the process.
void signalexception(int signal) {
  if (isinterrupt(signal)) {
    // Stored before `translating` is looked at, so that an interrupt during translation leaves
    // this one trace.
    lineinterrupt = signal;
    if (!translating) {
      // The number goes in before the flag: code on the same thread that sees `attention` raised
      // finds the signal already there.
      interrupted = signal;
      attention = 1;
    }
    return;
  }
  if (signal == SIGBUS && translating) {
    // As without a handler: the default action follows as soon as the handler returns.
    std::signal(SIGBUS, SIG_DFL);
    // The signal is blocked while its own handler runs, so the raised one waits, and it takes
    // effect under the default action set just before once the handler returns. SIGSEGV has no
    // such exception and is handled as a fault even during translation.
    raise(SIGBUS);
    return;
  }
  int code = SIGNALCODES - signal;
  // Comes before the choice between resuming and stopping, so a fault on a worker is reported too.
  // At the fault limit the process ends inside this call.
  reportfault(code);
  // Only the main thread's run can be resumed; returning would repeat the fault.
  if (thisthread.onworker || !fault_jump) stopprocess(code);
  // A jump skips the handler's return, which would have unblocked the signal, and the jump buffer
  // restores a mask only if it was told to save one. Were the signal left blocked, the next fault
  // of its kind would kill the process without reaching the handler.
  pthread_sigmask(SIG_SETMASK, &runmask, nullptr);  // the jump leaves the handler: unblock
  // `sigsetjmp` returns a second time with this code, -1011 for SIGSEGV on Linux. It is below zero
  // for every signal, so it cannot be mistaken for the 0 of the direct return. The frames in
  // between are dropped without their destructors running, unlike with the throws above.
  siglongjmp(*fault_jump, code);
}

// Call it on the main thread, before anything sets `fault_jump`, since the mask saved here is the
// one a recovered fault puts back.
void installhandlers() {
  // With a null new mask the call changes nothing and merely reads the present one. A signal
  // blocked at this moment would therefore be blocked again after each recovery.
  pthread_sigmask(SIG_SETMASK, nullptr, &runmask);
  struct sigaction action {};
  action.sa_handler = signalexception;
  // No further signals are blocked during the handler, just the one being handled. An interrupt
  // may thus arrive in the middle of a fault report, where it sets its flags and returns.
  sigemptyset(&action.sa_mask);
  // An ignored interrupt must not cut short the read of the sentence it arrives during.
  action.sa_flags = SA_RESTART;
  // One action serves all five, and `signalexception` tells them apart by number. Handlers belong
  // to the whole process, so a worker's fault arrives there as well, which is why it tests
  // `onworker`.
  for (int s : {SIGINT, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE}) sigaction(s, &action, nullptr);
}

// An empty handler differs from SIG_IGN: the signal is still delivered, so a blocking call can end
// early with EINTR where the handler is installed without SA_RESTART, and a program started by
// exec gets the default action back instead of inheriting the ignoring.
void ignoresignal(int) {}
