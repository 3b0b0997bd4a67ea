# n-body, as bench/nbody.pel: the sun and the four outer planets, 10^4 steps of 0.01 days, a
# step pulling each body towards all the others, one body at a time, then moving them all.
import math
solarmass = 4 * math.pi * math.pi
daysperyear = 365.24
dt = 0.01
x = [0, 4.84143144246472090e+00, 8.34336671824457987e+00, 1.28943695621391310e+01, 1.53796971148509165e+01]
y = [0, -1.16032004402742839e+00, 4.12479856412430479e+00, -1.51111514016986312e+01, -2.59193146099879641e+01]
z = [0, -1.03622044471123109e-01, -4.03523417114321381e-01, -2.23307578892655734e-01, 1.79258772950371181e-01]
vx = [v * daysperyear for v in [0, 1.66007664274403694e-03, -2.76742510726862411e-03, 2.96460137564761618e-03, 2.68067772490389322e-03]]
vy = [v * daysperyear for v in [0, 7.69901118419740425e-03, 4.99852801234917238e-03, 2.37847173959480950e-03, 1.62824170038242295e-03]]
vz = [v * daysperyear for v in [0, -6.90460016972063023e-05, 2.30417297573763929e-05, -2.96589568540237556e-05, -9.51592254519715870e-05]]
m = [v * solarmass for v in [1, 9.54791938424326609e-04, 2.85885980666130812e-04, 4.36624404335156298e-05, 5.15138902046611451e-05]]
for v in (vx, vy, vz):
    v[0] -= sum(a * b for a, b in zip(v, m)) / solarmass
bodies = range(5)
def energy():
    e = 0.0
    for i in bodies:
        e += 0.5 * m[i] * (vx[i] * vx[i] + vy[i] * vy[i] + vz[i] * vz[i])
        for j in bodies:
            if j != i:
                dx, dy, dz = x[i] - x[j], y[i] - y[j], z[i] - z[j]
                e -= 0.5 * m[i] * m[j] / math.sqrt(dx * dx + dy * dy + dz * dz)
    return e
def move():
    for i in bodies:
        for j in bodies:
            if j != i:
                dx, dy, dz = x[i] - x[j], y[i] - y[j], z[i] - z[j]
                d2 = dx * dx + dy * dy + dz * dz
                w = m[j] * dt / (d2 * math.sqrt(d2))
                vx[i] -= dx * w
                vy[i] -= dy * w
                vz[i] -= dz * w
    for i in bodies:
        x[i] += dt * vx[i]
        y[i] += dt * vy[i]
        z[i] += dt * vz[i]
print("%.9f" % energy())
for _ in range(10000):
    move()
print("%.9f" % energy())
