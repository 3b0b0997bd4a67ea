# fannkuch-redux, as bench/fannkuch.pel: every permutation of 1 to n (n the argument), each flipped
# (its first k elements reversed, k its first element) until 1 comes first; the checksum of the
# flip counts, added and subtracted by turns, and the most flips.
import sys
def fannkuch(n):
    perm1 = list(range(1, n + 1)); count = [0] * n
    maxflips = checksum = 0; r = n; permcount = 0
    while True:
        while r != 1:
            count[r - 1] = r; r -= 1
        perm = perm1[:]; flips = 0
        k = perm[0]
        while k != 1:
            perm[:k] = perm[k - 1::-1]; flips += 1; k = perm[0]
        maxflips = max(maxflips, flips)
        checksum += flips if permcount % 2 == 0 else -flips
        while True:
            if r == n: return checksum, maxflips
            p0 = perm1.pop(0); perm1.insert(r, p0)
            count[r] -= 1
            if count[r] > 0: break
            r += 1
        permcount += 1
print(*fannkuch(int(sys.argv[1])))
