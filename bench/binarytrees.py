# binary-trees of depth 12, as bench/binarytrees.pel: a node is the pair of its two trees, a leaf None.
def make(d):
    return (make(d - 1), make(d - 1)) if d else None
def check(t):
    return 1 if t is None else 1 + check(t[0]) + check(t[1])
print(check(make(13)))
long = make(12)
for d in range(4, 13, 2):
    print(sum(check(make(d)) for _ in range(2 ** (16 - d))))
print(check(long))
