#!/usr/bin/env python3
"""Writes a simulated variety trial for the benchmark: genotypes in
environments and blocks, two traits from a G + GE + block + error model.

usage: simulate_trial.py RECORDS OUT [SEED]
RECORDS is a multiple of 12 (4 environments x 3 blocks)."""
import random
import sys

ENVIRONMENTS = 4
BLOCKS = 3


def main():
    records = int(sys.argv[1])
    out = sys.argv[2]
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 20261218)
    if records % (ENVIRONMENTS * BLOCKS):
        sys.exit("the record count must be a multiple of %d" % (ENVIRONMENTS * BLOCKS))
    genotypes = records // (ENVIRONMENTS * BLOCKS)
    g = [(rng.gauss(0, 3.0), rng.gauss(0, 1.5)) for _ in range(genotypes)]
    ge = {(e, i): (rng.gauss(0, 1.2), rng.gauss(0, 0.8)) for e in range(ENVIRONMENTS) for i in range(genotypes)}
    with open(out, "w") as f:
        f.write("Env Female Male Gen Blk Yield Height\n")
        for e in range(ENVIRONMENTS):
            mean = (50.0 + 4 * e, 90.0 - 2 * e)
            for b in range(BLOCKS):
                block = (rng.gauss(0, 1.0), rng.gauss(0, 0.7))
                for i in range(genotypes):
                    y = [mean[t] + g[i][t] + ge[(e, i)][t] + block[t] + rng.gauss(0, 2.0 - t) for t in range(2)]
                    # A genotype is its own female and male parent: a pure line, generation code 0.
                    f.write("%d %d %d 0 %d %.2f %.2f\n" % (e + 1, i + 1, i + 1, b + 1, y[0], y[1]))


if __name__ == "__main__":
    main()
