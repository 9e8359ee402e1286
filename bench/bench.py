#!/usr/bin/env python3
"""Times the analysis of simulated variety trials (4 environments x 3
blocks x genotypes, G + GE + block model) by cropgen_a, vcomp1C and
covcomp1C with a jackknife over 20 groups of records, with every core and
with MARL_THREADS=1, and, when R with lme4 is installed, the REML refit of
each jackknife sample by lme4.

usage: bench.py [--large] [--programs DIR]
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
GROUPS = 20


def run(argv, cwd, threads=None):
    """Wall seconds and peak resident kilobytes of one program run."""
    env = dict(os.environ)
    if threads is not None:
        env["MARL_THREADS"] = str(threads)
    start = time.monotonic()
    child = subprocess.Popen(argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE)
    stderr = child.stderr.read()
    # wait4 gives this child's own peak, not the largest of every child so far.
    _, status, usage = os.wait4(child.pid, 0)
    seconds = time.monotonic() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        sys.exit("%s failed:\n%s" % (argv[0], stderr.decode(errors="replace")))
    return seconds, usage.ru_maxrss


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--large", action="store_true", help="also 4,800 and 9,600 records")
    parser.add_argument("--programs", default=os.path.join(HERE, "..", "build", "bin", "ModelExec"))
    options = parser.parse_args()
    programs = os.path.abspath(options.programs)
    sizes = [480, 1200, 2400] + ([4800, 9600] if options.large else [])
    cores = os.cpu_count()
    rscript = shutil.which("Rscript")
    reml = rscript is not None and subprocess.run(
        [rscript, "-e", "quit(status = !requireNamespace('lme4', quietly = TRUE))"],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0

    print("%8s %-10s %8s %9s %10s %8s %9s %9s %8s" %
          ("records", "program", "threads", "wall s", "records/s", "peak MB", "1-thread s", "speed-up", "REML x"))
    for records in sizes:
        with tempfile.TemporaryDirectory(prefix="marl-bench-") as folder:
            data = os.path.join(folder, "trial.pfd")
            subprocess.run([sys.executable, os.path.join(HERE, "simulate_trial.py"), str(records), data], check=True)
            args = ["E", data, "1", "1", str(records // GROUPS), "0", "0", "0", "1", data,
                    os.path.join(folder, "latent.marl")]
            run([os.path.join(programs, "cropgen_a")] + args, programs)
            reml_seconds = None
            if reml:
                start = time.monotonic()
                subprocess.run([rscript, os.path.join(HERE, "reml_jackknife.R"), data, str(GROUPS)], check=True,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                reml_seconds = time.monotonic() - start
            for program in ("vcomp1C", "covcomp1C"):
                argv = [os.path.join(programs, program)] + args
                one, _ = run(argv, programs, threads=1)
                wall, peak = run(argv, programs)
                ratio = "%8.2f" % (wall / reml_seconds) if reml_seconds else "%8s" % "-"
                print("%8d %-10s %8d %9.2f %10.0f %8.1f %9.2f %9.1f %s" %
                      (records, program, cores, wall, records / wall, peak / 1024.0, one, one / wall, ratio))
            if reml_seconds:
                print("%8d %-10s %8s %9.2f" % (records, "lme4 REML", "1", reml_seconds))
            sys.stdout.flush()
    if not reml:
        print("The REML comparison was skipped: R with the lme4 package is not installed "
              "(Debian: apt-get install r-base-core r-cran-lme4).")


if __name__ == "__main__":
    main()
