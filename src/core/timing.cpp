// The clock, the instruction-timing report written at exit and the timing line.
#include "core/timing.h"

#include <sys/resource.h>
#include <sys/time.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/flops.h"
#include "core/instructions.h"

namespace {

// Four formats for one figure, one per scaling: for rates, counts and cycles from the largest
// unit to the smallest, for times from the smallest unit to the largest.
struct scale {
  // Handed to printf as the format with a single double as argument, so a format holds at most one
  // conversion, and that one for a double.
  const char* g;
  const char* m;
  const char* k;
  const char* plain;
};

// Rates and counts: thousands, millions and milliards get their own unit.
void rate(double v, const scale& s) {
  // The thresholds are inclusive and tried from the top: 2500000 passes the first test and prints
  // as 2.500 in the m format, while exactly 1000 prints as 1.000 in the k format. Zero falls
  // through to the plain one.
  if (v >= 1e9) std::printf(s.g, v / 1e9);
  else if (v >= 1e6) std::printf(s.m, v / 1e6);
  else if (v >= 1e3) std::printf(s.k, v / 1e3);
  else std::printf(s.plain, v);
}

// Times: nano-, micro- and milliseconds below one second.
void seconds(double v, const scale& s) {
  // Here g is the nanosecond format and plain the one for whole seconds, the reverse of a rate's
  // order: 0.00025 s is below 1e-3 and prints as 250.000 in the m format.
  if (v < 1e-6) std::printf(s.g, v * 1e9);
  else if (v < 1e-3) std::printf(s.m, v * 1e6);
  else if (v < 1) std::printf(s.k, v * 1e3);
  else std::printf(s.plain, v);
}

// Cycles, from millions of cycles c.
void cycles(double c, const scale& s) {
  // The argument is already in millions, so m prints it unscaled: 0.0005 becomes 500 in the plain
  // format and 6000 becomes 6.00 in the g one.
  if (c < 0.001) std::printf(s.plain, c * 1e6);
  else if (c < 1) std::printf(s.k, c * 1e3);
  else if (c < 1000) std::printf(s.m, c);
  else std::printf(s.g, c / 1e3);
}

// The growing run of blanks puts G, M and K each in a column of its own, so that the magnitude can
// be read down the report.
const scale OPRATE{"%7.3lf Gop/S", "%7.3lf  Mop/S", "%7.3lf   Kop/S", "%7.3lf    op/S"};
const scale FLOPRATE{"%7.3lf Gflop/S", "%7.3lf Mflop/S", "%7.3lf Kflop/S", "%7.3lf  flop/S"};
const scale TERSEFLOPRATE{"\t%7.3lf Gflop/S  ", "\t%7.3lf  Mflop/S ", "\t%7.3lf   Kflop/S",
                          "\t%7.3lf    flop/S"};
const scale OPS{"%7.3lf Gops", "%7.3lf  Mops", "%7.3lf   Kops", "%7.3lf    ops"};
const scale FPOPS{"      %7.3lf Gfpops  ", "      %7.3lf  Mfpops ", "      %7.3lf   Kfpops",
                  "      %7.3lf    fpops"};
const scale SUMFLOPRATE{"%7.3lf Gflop/S", "%7.3lf  Mflop/S", "%7.3lf   Kflop/S", "%7.3lf    flop/S"};
const scale SUMOPRATE{"%7.3lf Gop/S", "%7.3lf  Mop/S", "%7.3lf   Kop/S", "%7.3lf    op/S"};
const scale SUMFPOPS{"%7.3lf Gfpops", "%7.3lf  Mfpops", "%7.3lf   Kfpops", "%7.3lf    fpops"};
const scale FPPEROP{"%7.3lf Gfp/op", "%7.3lf  Mfp/op", "%7.3lf   Kfp/op", " %7.3lf  fp/op"};
// A scale for seconds(), hence smallest unit first; handing it to rate() would label the figures
// wrongly.
const scale AVERAGE{" %7.3lf   nS avg,", " %7.3lf  uS  avg,", " %7.3lf mS   avg,", " %7.3lf S    avg,"};
const scale DEVIATION{" %7.3lf   nS sdev,", " %7.3lf  uS  sdev,", " %7.3lf mS   sdev,",
                      " %7.3lf S    sdev,"};
const scale SUMAVERAGE{"%7.3lf   nS avg,", "%7.3lf  uS  avg,", "%7.3lf mS   avg,", "%7.3lf S    avg,"};
const scale CYPEROP{"%6.2lf Gcy/op    ", "%6.2lf  Mcy/op   ", "%6.2lf   Kcy/op  ",
                    "%6.2lf     cy/op "};
const scale CYPERFP{"%6.2lf Gcy/fp    ", "%6.2lf  Mcy/fp   ", "%6.2lf   Kcy/fp  ",
                    "%6.2lf     cy/fp "};
const scale SUMCYPEROP{"%6.2lf Gcy/op\t", "%6.2lf  Mcy/op\t", "%6.2lf   Kcy/op\t",
                       "%6.2lf     cy/op\t"};
const char DASHES[] =
    "--------------------------------------------------------------------------------\n";

// Whole megahertz, any fraction cut off by the integer conversion. Seconds times this gives
// millions of cycles, the unit cycles() takes: 2 s at 3000 is 6000.
double mhz() { return static_cast<double>(static_cast<uint64_t>(interp.MHz)); }

// From a minute on the figure is split: 125.5 s gives 2 minutes, cut toward zero, and a remainder
// of 5.5 seconds.
void totaltime(double t) {
  if (t >= 60) {
    int minutes = static_cast<int>(t / 60);
    std::printf(" %7d:%.3lf m:S,", minutes, t - 60.0 * minutes);
  } else {
    seconds(t, {" %7.3lf   nS,", " %7.3lf  uS,", " %7.3lf mS,", " %7.3lf S,"});
  }
}

// Divides by both n and f, so the caller must pass neither as zero; row() asks for f != 0 and
// timingreport() passes over rows without operations.
void floppart(double t, double n, double f) {
  std::fputs("\t", stdout);
  if (!interp.terse_ops && interp.processor_performance) cycles(mhz() * t / f, CYPERFP);
  double r = f / n;
  // Ratios above a thousandth print unscaled, smaller ones in thousandths, millionths or
  // milliardths: 0.25 prints as 0.250, and 0.0005, whose inverse is 2000, as 0.500 m.
  if (r >= 1 || 1 / r < 1000) std::printf(" %7.3lf  fp/op", r);
  else if (1 / r >= 1e9) std::printf("%7.3lf n.fp/op", r * 1e9);
  else if (1 / r >= 1e6) std::printf("%7.3lf  u.fp/op", r * 1e6);
  else std::printf("%7.3lf   m.fp/op", r * 1e3);
  if (!interp.terse_ops) {
    std::fputs("\t\t", stdout);
    rate(f, FPOPS);
  }
  // Ends the line in both modes: in terse mode the one row() left open, otherwise the second or
  // third line of the entry.
  std::fputs("\n", stdout);
}

// T is the time of all instructions together, against which this one's share is taken. The row
// must have operations, since n divides below.
void row(int k, double T) {
  const timingrow& r = InstructionTiming[k];
  double t = r.time, t2 = r.squared;
  auto n = static_cast<double>(r.operations), f = static_cast<double>(r.flops);
  std::printf("%s:\t", Instructions[k]);
  // With tab stops every eight columns, a name of up to six letters and its colon end before the
  // first stop and need a second tab to line up with longer names.
  if (std::strlen(Instructions[k]) < 7) std::fputs("\t", stdout);
  rate(n / t, OPRATE);
  std::fputs("\t", stdout);
  // Without a flop rate a bare tab stands in for the column, so that the time after it stays
  // roughly in place.
  if (interp.flops && f != 0) rate(f / t, interp.terse_ops ? TERSEFLOPRATE : FLOPRATE);
  else std::fputs("\t", stdout);
  std::fputs("\t", stdout);
  totaltime(t);
  std::fputs("\t", stdout);
  std::printf(" %7.3lf %%t", 100 * t / T);
  if (!interp.terse_ops) {
    std::fputs("\n\t", stdout);
    if (interp.processor_performance) cycles(t / n * mhz(), CYPEROP);
    double a = t / n;
    seconds(a, AVERAGE);
    // Mean of the squares less the square of the mean: times of 1 s and 3 s give t = 4, t2 = 10
    // and n = 2, so the root of 5 - 4, a deviation of 1 s.
    seconds(std::sqrt(t2 / n - a * a), DEVIATION);
    rate(n, OPS);
    std::fputs("\n", stdout);
  }
  if (interp.flops && f != 0) floppart(t, n, f);
  else if (interp.terse_ops) std::fputs("\n", stdout);
}

void perprocessor(uint32_t slots, double T, double N) {
  std::fputs(DASHES, stdout);
  std::fputs("Per processor (thread) floating point perfomance:\n", stdout);
  if (!interp.flops) return;
  for (uint32_t i = 0; i < slots; ++i) {
    auto fi = static_cast<double>(interp.from_coprocessor[i].flops);
    if (fi <= 0) continue;
    std::printf("Processor %d:\t", static_cast<int>(i));
    std::fputs("\t", stdout);
    // Divided by the time of all instructions, not by the thread's own, so the threads' rates add
    // up to a combined one.
    rate(fi / T, SUMFLOPRATE);
    std::fputs("\t", stdout);
    double q = N / fi;
    // Whichever ratio is at least one is shown: 100 operations to 50 flops print as 2.000 op/fp,
    // 50 to 100 as 2.000 fp/op.
    if (q >= 1) std::printf(" %7.3lf  op/fp", q);
    else rate(fi / N, FPPEROP);
    std::fputs("\n", stdout);
  }
}

double tv(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

}  // namespace

// Wall-clock time, which can jump when the system's clock is set; writetime() allows for an
// interval that comes out negative.
double clockseconds() {
  timeval t;
  gettimeofday(&t, nullptr);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1000000.0;
}

void timingreport(uint32_t slots) {
  double T = 0, T2 = 0;
  int64_t operations = 0, flops = 0;
  bool used = false;
  // Entry 0 is left out here and in the loop that prints the rows, so the totals match the rows
  // shown.
  for (int k = 1; k < INSTRUCTIONCOUNT; ++k) {
    const timingrow& r = InstructionTiming[k];
    if (r.operations <= 0) continue;
    used = true;
    T += r.time;
    T2 += r.squared;
    operations += r.operations;
    flops += r.flops;
  }
  // With no operations counted nothing is printed, and the divisions by N below are never reached
  // with zero.
  if (!used) return;
  const auto N = static_cast<double>(operations), F = static_cast<double>(flops);
  std::fputs("\n\nExecution timing", stdout);
  std::fputs(interp.just_summary ? ":\n-------------------------------\n" : " per operation:\n\n", stdout);
  if (!interp.just_summary) {
    for (int k = 1; k < INSTRUCTIONCOUNT; ++k)
      if (InstructionTiming[k].operations > 0) row(k, T);
    if (slots >= 2) perprocessor(slots, T, N);
    std::fputs(DASHES, stdout);
  }
  std::fputs("Summary:\t", stdout);
  if (interp.processor_performance) cycles(T / N * mhz(), SUMCYPEROP);
  double A = T / N;
  seconds(A, SUMAVERAGE);
  seconds(std::sqrt(T2 / N - A * A), DEVIATION);
  std::printf(" n=%.0lf\n", N);
  std::fputs("\t\t", stdout);
  rate(N / T, SUMOPRATE);
  std::fputs(",   ", stdout);
  rate(F / T, SUMFLOPRATE);
  std::fputs(", ", stdout);
  rate(F, SUMFPOPS);
  std::fputs("\n", stdout);

  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  // Processor time of the whole process, all its threads together, so p can exceed the elapsed
  // time when several run at once.
  double u = tv(usage.ru_utime), s = tv(usage.ru_stime), p = u + s;
  std::fputs("\nRaw timing:\t", stdout);
  if (interp.processor_performance) cycles(p / N * mhz(), SUMCYPEROP);
  std::fputs("\n\t\t", stdout);
  rate(N / p, SUMOPRATE);
  std::fputs(",   ", stdout);
  rate(F / p, SUMFLOPRATE);
  std::fputs("\t(proc time)\n\t", stdout);
  std::printf("proc:\t%7.3lf S", p);
  std::printf(" (utime: %7.3lf S, stime: %7.3lf S)", u, s);
  std::printf("\n\treal:\t%7.3lf S", T);
  std::fputs("\n", stdout);
  std::fputs("\n", stdout);

  std::fputs("\n\tPelmar verbs per second:   ", stdout);
  double v = interp.sessionsteps / T;
  // Below one verb a second the inverse is shown: 0.25 prints as 4.000 seconds per verb.
  if (v >= 1) rate(v, {"%7.3lf Gv/S", "%7.3lf  Mv/S", "%7.3lf   Kv/S", "%7.3lf    v/S"});
  else std::printf("%7.3lf    S/v", 1 / v);
  std::fputs(", ", stdout);
  // The plain format may be empty because a count of at least 1000 never reaches it; smaller
  // counts print as integers.
  if (interp.sessionsteps >= 1e3) rate(interp.sessionsteps, {"%7.3lf Gverbs", "%7.3lf  Mverbs", "%7.3lf   Kverbs", ""});
  else std::printf("%7d    verbs", static_cast<int>(interp.sessionsteps));
  std::fputs("\n", stdout);
}

void writetime() {
  if (!interp.performance) interp.tval = clockseconds();  // with -p the machine has just read the clock
  // A clock set back (or never read) gives no interval rather than a negative one.
  double interval = (interp.tval - interp.prevtime) * 1000000;
  long u = interval > 0 ? static_cast<long>(interval) : 0;
  std::fputs("\n--> ", stdout);
  // An interval of 83456789 microseconds prints as 01.23 456mS 789uS. The hex escape ends at the
  // t, which is no hex digit; a hex digit placed there would be read as part of it.
  std::printf("\t\xE4t = %.2ld.%.2ld %.3ldmS %.3lduS", u / 60000000, u % 60000000 / 1000000,
              u % 1000000 / 1000, u % 1000);
  std::fputs("\n", stdout);
  // The clock is read again after the output, so that the time spent printing is not counted in
  // the next interval.
  interp.tval = interp.prevtime = clockseconds();
}

void sentencereport() {
  if (interp.performance || interp.processor_performance) {
    interp.tval = clockseconds();
    // Must be taken before writetime() below, which moves prevtime forward.
    interp.duration = interp.tval - interp.prevtime;
    std::fputs("\n", stdout);
    auto ran = static_cast<double>(interp.sentencesteps);
    auto done = static_cast<double>(interp.sentenceelements);
    if (interp.performance && interp.sentencesteps != 0)
      std::printf("\n-->\tExecuted %.0lf operators, %.0lf operations.\n-->\tPerformance:\t%.2lf "
                  "Pelmar operators/sec,\n\t\t\t%.2lf scalar operations/sec.\n",
                  ran, done, ran / interp.duration, done / interp.duration);
    if (interp.processor_performance)
      std::printf("\n-->\tProcessor performance: %lg Pelmar operations per Mhz\n",
                  (ran + done) / interp.duration / static_cast<double>(interp.MHz));
  }
  if (interp.timing) writetime();
}
