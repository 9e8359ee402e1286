#!/usr/bin/env python3
"""Writes simulated data of every data family for the benchmark, at a given
record count, in the forms of the bundled examples.

usage: simulate_families.py FAMILY RECORDS OUT [SEED]
FAMILY is one of
  diallel  Env Female Male Gen Blk Yield Height: a full diallel of 10
           parents (selfs and both reciprocals) in environments of 2 blocks,
           RECORDS = 200 environments; additive, dominance, their
           interactions with the environment, block and error effects
  seed     Loc Female Male Gen Blk Oil Protein LintYield: 8 parents, their
           selfs (code 0), F1 (1) and F2 (2) seed of every ordered pair, in
           locations of 10 blocks, RECORDS = 1200 L
  qtl      Env Blk Line Height Heading End: lines in 6 environments of 4
           blocks, RECORDS = 24 lines
  trial    Var Year Loc Blk Yield Moisture: 40 varieties in 4 years, in
           locations of 3 blocks, RECORDS = 480 locations
"""
import math
import random
import sys


def diallel(records, rng, out):
    parents, blocks = 10, 2
    envs = records // (blocks * parents * parents)
    if envs * blocks * parents * parents != records or envs < 1:
        sys.exit("diallel: the record count must be a multiple of 200")
    a = [rng.gauss(0, 2.0) for _ in range(parents)]
    d = {(i, j): rng.gauss(0, 1.0) for i in range(parents) for j in range(i, parents)}
    ae = {(e, i): rng.gauss(0, 0.8) for e in range(envs) for i in range(parents)}
    de = {(e, i, j): rng.gauss(0, 0.6) for e in range(envs) for i in range(parents) for j in range(i, parents)}
    out.write("Env Female Male Gen Blk Yield Height\n")
    for e in range(envs):
        for b in range(blocks):
            block = rng.gauss(0, 1.0)
            for i in range(parents):
                for j in range(parents):
                    lo, hi = min(i, j), max(i, j)
                    g = a[i] + a[j] + d[(lo, hi)] + ae[(e, i)] + ae[(e, j)] + de[(e, lo, hi)]
                    y = 50 + 0.2 * e + g + block + rng.gauss(0, 1.5)
                    h = 90 - 0.1 * e + 0.6 * g + 0.5 * block + rng.gauss(0, 2.0)
                    out.write("%d %d %d 0 %d %.2f %.2f\n" % (e + 1, i + 1, j + 1, b + 1, y, h))


def seed(records, rng, out):
    parents, blocks = 8, 10
    entries = [(i, i, 0) for i in range(parents)]
    entries += [(i, j, 1) for i in range(parents) for j in range(parents) if i != j]
    entries += [(i, j, 2) for i in range(parents) for j in range(parents) if i != j]
    locations = records // (len(entries) * blocks)
    if locations * len(entries) * blocks != records or locations < 1:
        sys.exit("seed: the record count must be a multiple of %d" % (len(entries) * blocks))
    go = [rng.gauss(0, 1.0) for _ in range(parents)]
    mat = [rng.gauss(0, 0.8) for _ in range(parents)]
    out.write("Loc Female Male Gen Blk Oil Protein LintYield\n")
    for loc in range(locations):
        for b in range(blocks):
            block = rng.gauss(0, 0.5)
            for (i, j, gen) in entries:
                dosage = 1.0 if gen == 1 else 0.75 if gen == 2 else 1.0
                g = dosage * (go[i] + go[j]) + mat[i]
                oil = 32 + g + block + rng.gauss(0, 0.8)
                protein = 38 - 0.5 * g + 0.5 * block + rng.gauss(0, 0.8)
                lint = 100 + 3 * mat[i] + 2 * block + rng.gauss(0, 4.0)
                out.write("%d %d %d %d %d %.2f %.2f %.1f\n" % (loc + 1, i + 1, j + 1, gen, b + 1, oil, protein, lint))


def qtl(records, rng, out):
    envs, blocks = 6, 4
    lines = records // (envs * blocks)
    if lines * envs * blocks != records:
        sys.exit("qtl: the record count must be a multiple of 24")
    g = [rng.gauss(0, 4.0) for _ in range(lines)]
    ge = {(e, i): rng.gauss(0, 2.0) for e in range(envs) for i in range(lines)}
    out.write("Env Blk Line Height Heading End\n")
    for e in range(envs):
        for b in range(blocks):
            block = rng.gauss(0, 1.0)
            for i in range(lines):
                height = 100 + 2 * e + g[i] + ge[(e, i)] + block + rng.gauss(0, 2.5)
                heading = 88 - e + 0.3 * g[i] + 0.5 * ge[(e, i)] + rng.gauss(0, 1.5)
                out.write("%d %d %d %.1f %.0f ;\n" % (e + 1, b + 1, i + 1, height, heading))


def trial(records, rng, out):
    varieties, years, blocks = 40, 4, 3
    locations = records // (varieties * years * blocks)
    if locations * varieties * years * blocks != records or locations < 1:
        sys.exit("trial: the record count must be a multiple of 480")
    g = [rng.gauss(0, 1.0) for _ in range(varieties)]
    y = [rng.gauss(0, 1.5) for _ in range(years)]
    loc = [rng.gauss(0, 1.2) for _ in range(locations)]
    gy = {(v, t): rng.gauss(0, 0.4) for v in range(varieties) for t in range(years)}
    gl = {(v, l): rng.gauss(0, 0.4) for v in range(varieties) for l in range(locations)}
    out.write("Var Year Loc Blk Yield Moisture\n")
    for t in range(years):
        for l in range(locations):
            for b in range(blocks):
                block = rng.gauss(0, 0.4)
                for v in range(varieties):
                    effect = g[v] + y[t] + loc[l] + gy[(v, t)] + gl[(v, l)] + block
                    out.write("%d %d %d %d %.2f %.1f\n" % (v + 1, t + 1, l + 1, b + 1, 9 + effect + rng.gauss(0, 0.6),
                                                         24 - 0.5 * effect + rng.gauss(0, 1.0)))


def main():
    family, records, path = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    rng = random.Random(int(sys.argv[4]) if len(sys.argv) > 4 else 20261218)
    writers = {"diallel": diallel, "seed": seed, "qtl": qtl, "trial": trial}
    if family not in writers:
        sys.exit("unknown family %s" % family)
    with open(path, "w") as out:
        writers[family](records, rng, out)


if __name__ == "__main__":
    main()
