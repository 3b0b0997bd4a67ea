# The states of an interpreter a test script drives through a FIFO, read off /proc, and the waits
# for them, which wait for a state and never for a fixed time. The script sets $pid to the
# interpreter and defines `fail`.

# The main thread's system call (its number and first argument), the bytes the process has read.
syscall() { cut -d' ' -f1,2 "/proc/$pid/syscall" 2>/dev/null; }
bytesread() { sed -n 's/^rchar: //p' "/proc/$pid/io" 2>/dev/null; }
# Every signal sent so far has been handled.
handled() {
  grep -q '^SigPnd:[[:space:]]*0*$' "/proc/$pid/status" 2>/dev/null &&
    grep -q '^ShdPnd:[[:space:]]*0*$' "/proc/$pid/status" 2>/dev/null
}
reading() { [ "$(syscall)" = "0 0x0" ] && handled; }  # read from standard input
# The letter of each thread's state (R running, S asleep, ...), one a line.
threadstates() { cat /proc/$pid/task/*/stat 2>/dev/null | sed 's/.*) //' | cut -d' ' -f1; }
sent=0  # bytes read before the last text was sent, plus the text's length
took() { [ "$(bytesread)" -ge $sent ] 2>/dev/null && "$state"; }

# Polls until the condition holds; the bound only keeps a broken build from hanging.
waitfor() {  # condition, what it waits for
  local tries=0
  until "$1"; do
    kill -0 $pid 2>/dev/null || fail "the interpreter ended while waiting for $2"
    tries=$((tries + 1))
    [ $tries -lt 30000 ] || fail "the interpreter never reached $2"
    sleep 0.01
  done
}

# Sends the text to the interpreter (on descriptor 3) and waits until it has read it and is in
# the state given.
send() {  # text, state
  sent=$(($(bytesread) + ${#1}))
  state=$2
  printf '%s' "$1" >&3
  waitfor took "the state after: $1"
}
