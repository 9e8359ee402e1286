#!/usr/bin/env python3
"""Times the engines on simulated data.

1. vcomp1C and covcomp1C with a jackknife over 20 groups of records on
   simulated variety trials (4 environments x 3 blocks x genotypes, G + GE +
   block model, cropgen_a), with every core, with MARL_THREADS=1 and on the
   dense n x n path (MARL_DENSE=1) where it ends in reasonable time, their
   peak memory, and, when R with lme4 is installed, the REML refit of each
   jackknife sample by lme4 on the same data.
2. A program of every engine family, with every core, with
   MARL_THREADS=1 and (at 2,400 records) on the dense path: the variance, covariance, conditional and contribution
   engines on the variety trials of section 1, the others on data of their
   own family (simulate_families.py).
3. The chain the GUI runs by default (generator, vcomp1C, covcomp1C) with
   one record per jackknife group.

Sizes 2,400 records, and with --large also 9,600 and 20,004 (section 1) and
9,600 (section 2). The load average of the machine is printed before every
section and after every row (its one-minute average): time it while other
jobs are quiet.

usage: bench.py [--large] [--repeat N] [--programs DIR] [--wait-load L]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
GROUPS = 20


# With --wait-load: each timed run waits (up to ten minutes) until the
# machine's one-minute load average is below this.
QUIET_LOAD = None


def settle():
    if QUIET_LOAD is None:
        return
    deadline = time.monotonic() + 600
    while os.getloadavg()[0] >= QUIET_LOAD and time.monotonic() < deadline:
        time.sleep(5)


def run(argv, cwd, threads=None, dense=False, stdin_text=None, quiet_first=True):
    """Wall seconds and peak resident kilobytes of one program run."""
    if quiet_first:
        settle()
    env = dict(os.environ)
    env.pop("MARL_THREADS", None)
    env.pop("MARL_DENSE", None)
    if threads is not None:
        env["MARL_THREADS"] = str(threads)
    if dense:
        env["MARL_DENSE"] = "1"
    start = time.monotonic()
    child = subprocess.Popen(argv, cwd=cwd, env=env, stdin=subprocess.PIPE if stdin_text else subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if stdin_text:
        child.stdin.write(stdin_text.encode())
        child.stdin.close()
    stderr = child.stderr.read()
    # wait4 gives this child's own peak, not the largest of every child so far.
    _, status, usage = os.wait4(child.pid, 0)
    seconds = time.monotonic() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("%s failed:\n%s" % (" ".join(argv), stderr.decode(errors="replace")))
    return seconds, usage.ru_maxrss


def repeated(times, argv, cwd, **options):
    """Min and median wall seconds of `times` runs, and the largest peak."""
    walls, peak = [], 0
    for _ in range(times):
        wall, rss = run(argv, cwd, **options)
        walls.append(wall)
        peak = max(peak, rss)
    return min(walls), statistics.median(walls), peak


def load():
    return "load average %.2f %.2f %.2f on %d cores" % (os.getloadavg() + (os.cpu_count(),))


def aas_args(data, group_size, analysed=None, seed_traits=0):
    folder = os.path.dirname(data)
    return ["E", data, "1", "1", str(group_size), "0", str(seed_traits), "0", "1", analysed or data,
            os.path.join(folder, "latent.marl")]


def against_reml(programs, sizes, repeat, reml):
    print("\n1. vcomp1C and covcomp1C, jackknife over %d groups, against the lme4 REML jackknife (%s)" % (GROUPS, load()))
    print("%8s %-10s %17s %10s %8s %10s %8s %15s %8s %5s" % ("records", "program", "all threads s", "1 thread s",
                                                             "speed-up", "dense s", "peak MB", "lme4 s", "lme4 / x",
                                                             "load"))
    for records in sizes:
        with tempfile.TemporaryDirectory(prefix="marl-bench-") as folder:
            data = os.path.join(folder, "trial.pfd")
            subprocess.run([sys.executable, os.path.join(HERE, "simulate_trial.py"), str(records), data], check=True)
            args = aas_args(data, records // GROUPS)
            run([os.path.join(programs, "cropgen_a")] + args, folder)
            reml_text, reml_min = "-", None
            if reml:
                walls = []
                for _ in range(repeat):
                    settle()
                    start = time.monotonic()
                    subprocess.run(["Rscript", os.path.join(HERE, "reml_jackknife.R"), data, str(GROUPS)], check=True,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                    walls.append(time.monotonic() - start)
                reml_min = min(walls)
                reml_text = "%.2f / %.2f" % (reml_min, statistics.median(walls))
            for program in ("vcomp1C", "covcomp1C"):
                argv = [os.path.join(programs, program)] + args
                fastest, median, peak = repeated(repeat, argv, folder)
                # The speed-up compares the fastest runs of both thread counts.
                one = repeated(repeat, argv, folder, threads=1)[0]
                # The dense path works about L n^2 per sample: beyond 9,600 records it takes hours.
                dense = "%.2f" % run(argv, folder, dense=True)[0] if records <= 9600 else "-"
                ratio = "%8.1f" % (reml_min / fastest) if reml_min else "%8s" % "-"
                print("%8d %-10s %17s %10.2f %8.1f %10s %8.0f %15s %s %5.1f" %
                      (records, program, "%.2f / %.2f" % (fastest, median), one, one / fastest, dense, peak / 1024.0,
                       reml_text, ratio, os.getloadavg()[0]))
                sys.stdout.flush()


def family_chains(folder, records):
    """(family, data, [(program, args, stdin, measured)]) of every engine family (measured: False for a program
    that prepares the data, True, or the programs to run again before each timed run): the variance, covariance,
    conditional and contribution engines on the variety trials of section 1, the others on data of their own."""
    def data(family):
        return os.path.join(folder, family, "d.pfd")

    group = records // GROUPS
    t, d = data("trial"), data("diallel")
    contrasts = "\n".join(["1"] + ["0"] * 38 + ["-1"]) + "\n"
    regional = data("regional")
    return [
        ("vcomp*", "trial", [("cropgen_a", aas_args(t, group), None, False), ("vcomp1C", aas_args(t, group), None, True)]),
        ("covcomp*", "trial", [("covcomp1C", aas_args(t, group), None, True)]),
        ("condit*", "trial", [("condit1", aas_args(t, group), None, True)]),
        ("contrib*", "trial", [("condit1F", aas_args(t, group), None, False),
                               ("contrib1C", aas_args(t, group, t[:-4] + ".COF"), None, True)]),
        ("hetero*", "diallel", [("cropgen_ad", aas_args(d, group), None, False), ("vcomp1C", aas_args(d, group), None, False),
                                ("hetero1C", aas_args(d, group), None, True)]),
        ("seedagrocov", "seed", [("seedgen_diploid", aas_args(data("seed"), group, seed_traits=2), None, False),
                                 ("seedagrocov", aas_args(data("seed"), group, seed_traits=2), None, True)]),
        ("locus*", "qtl", [("qtl", ["E", data("qtl"), "1", "1", "1"], None, False),
                           ("locusgxe", ["E", data("qtl"), "1", "1", "1"], None, True),
                           ("locuscond1", ["E", data("qtl"), "1", "1", "1"], None, True)]),
        ("trialr_*", "regional", [("trialgen_rtest", ["E", regional, "1", str(group), "1"], None, False),
                                  ("trialr_varcomp1C", ["E", regional, "1", str(group), "1"], None, True),
                                  # It removes the estimates of trialr_varcomp1C that it reads.
                                  ("trialr_covcomp1C", ["E", regional, "1", str(group), "1"], None,
                                   ["trialr_varcomp1C"])]),
        # trial_weighted first: it would take the MINQUE files trial_multi leaves (for its first run only, as it
        # removes them), and each is timed on its own preparation as a chain of the GUI runs it.
        ("trial_weighted", "regional", [("trialgen_test", ["E", regional], None, False),
                                        ("trial_weighted", ["E", regional, "1", "1"], "0.5\n0.5\n" + contrasts, True)]),
        ("trial_multi", "regional", [("trial_multi", ["E", regional, "1", "1"], contrasts, True)]),
    ]


def families(programs, sizes, repeat):
    print("\n2. A program of every engine family, jackknife over %d groups where it has one (%s)" % (GROUPS, load()))
    print("%8s %-15s %-17s %17s %10s %8s %8s %10s %5s" % ("records", "family", "program", "all threads s",
                                                          "1 thread s", "speed-up", "peak MB", "dense s", "load"))
    for records in sizes:
        with tempfile.TemporaryDirectory(prefix="marl-bench-") as folder:
            for family in ("trial", "diallel", "seed", "qtl", "regional"):
                os.makedirs(os.path.join(folder, family))
                path = os.path.join(folder, family, "d.pfd")
                if family == "trial":
                    subprocess.run([sys.executable, os.path.join(HERE, "simulate_trial.py"), str(records), path], check=True)
                else:
                    subprocess.run([sys.executable, os.path.join(HERE, "simulate_families.py"),
                                    "trial" if family == "regional" else family, str(records), path], check=True)
            for name, family, chain in family_chains(folder, records):
                cwd = os.path.join(folder, family)
                for program, args, stdin_text, measured in chain:
                    argv = [os.path.join(programs, program)] + args
                    if not measured:
                        run(argv, cwd, stdin_text=stdin_text)
                        continue
                    # Programs to run again before each run (measured: True, or their names).
                    before = [] if measured is True else [[os.path.join(programs, p)] + args for p in measured]
                    for earlier in before:
                        run(earlier, cwd)
                    walls, one_thread, peak = [], [], 0
                    for _ in range(repeat):
                        for earlier in before:
                            run(earlier, cwd)
                        one_thread.append(run(argv, cwd, threads=1, stdin_text=stdin_text)[0])
                        for earlier in before:
                            run(earlier, cwd)
                        wall, rss = run(argv, cwd, stdin_text=stdin_text)
                        walls.append(wall)
                        peak = max(peak, rss)
                    # The speed-up compares the fastest runs of both thread counts.
                    one = min(one_thread)
                    fastest, median = min(walls), statistics.median(walls)
                    # The dense path works about L n^2 per sample: timed at 2,400 records only.
                    dense = "-"
                    if records <= 2400:
                        for earlier in before:
                            run(earlier, cwd)
                        dense = "%.2f" % run(argv, cwd, dense=True, stdin_text=stdin_text)[0]
                    print("%8d %-15s %-17s %17s %10.2f %8.1f %8.0f %10s %5.1f" %
                          (records, name, program, "%.2f / %.2f" % (fastest, median), one, one / fastest, peak / 1024.0,
                           dense, os.getloadavg()[0]))
                    sys.stdout.flush()


def gui_chain(programs, repeat):
    print("\n3. The GUI's default chain on 2,400 records with one record per jackknife group (%s)" % load())
    with tempfile.TemporaryDirectory(prefix="marl-bench-") as folder:
        data = os.path.join(folder, "trial.pfd")
        subprocess.run([sys.executable, os.path.join(HERE, "simulate_trial.py"), "2400", data], check=True)
        args = aas_args(data, 1)
        walls = []
        for _ in range(repeat):
            settle()
            start = time.monotonic()
            for program in ("cropgen_a", "vcomp1C", "covcomp1C"):
                run([os.path.join(programs, program)] + args, folder, quiet_first=False)
            walls.append(time.monotonic() - start)
        print("cropgen_a, vcomp1C and covcomp1C, 2,400 jackknife samples: %.2f s (min) / %.2f s (median)" %
              (min(walls), statistics.median(walls)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--large", action="store_true", help="also 9,600 and 20,004 records")
    parser.add_argument("--repeat", type=int, default=3, help="runs of each timing with every core")
    parser.add_argument("--programs", default=os.path.join(HERE, "..", "build", "bin", "ModelExec"))
    parser.add_argument("--wait-load", type=float, default=None,
                        help="before each timed run, wait (up to ten minutes) for a one-minute load below this")
    options = parser.parse_args()
    global QUIET_LOAD
    QUIET_LOAD = options.wait_load
    programs = os.path.abspath(options.programs)
    rscript = shutil.which("Rscript")
    reml = rscript is not None and subprocess.run(
        [rscript, "-e", "quit(status = !requireNamespace('lme4', quietly = TRUE))"],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0
    against_reml(programs, [2400] + ([9600, 20004] if options.large else []), options.repeat, reml)
    families(programs, [2400] + ([9600] if options.large else []), options.repeat)
    gui_chain(programs, options.repeat)
    if not reml:
        print("The REML comparison was skipped: R with the lme4 package is not installed "
              "(Debian: apt-get install r-base-core r-cran-lme4).")


if __name__ == "__main__":
    main()
