#!/usr/bin/env node
// How many test processes a suite may run at once (browsers, programs, test
// workers): no more than the cores this process may use (taskset narrows
// them), than the machine's idle share of them, than the free memory can hold
// at `perJobMiB` each, and than `most`; never fewer than one. On a machine
// that other builds keep busy the suite then runs one job after another,
// slower but with each test as much of a core as it can get, rather than
// many tests that each wait long enough to run into their time limits.
// ZORVIK_TEST_JOBS, when set, wins. Run as a program, it prints the number
// for the default job (make's ctest -j).
import { availableParallelism, cpus, loadavg } from 'node:os';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

function availableMiB() {
  try {
    const kib = /^MemAvailable:\s+(\d+) kB$/m.exec(readFileSync('/proc/meminfo', 'utf8'))?.[1];
    if (kib) return Number(kib) / 1024;
  } catch {
    // Not Linux: the memory bound falls away.
  }
  return Infinity;
}

export function testJobs({ perJobMiB = 512, most = Infinity } = {}) {
  const forced = Number(process.env.ZORVIK_TEST_JOBS);
  if (Number.isInteger(forced) && forced > 0) return forced;
  const cores = availableParallelism();
  // The load average counts the whole machine's runnable processes; the share
  // of them that falls on our cores is taken to be our cores' share.
  const busy = (loadavg()[0] / cpus().length) * cores;
  const idle = Math.ceil(cores - busy);
  const memory = Math.floor(availableMiB() / perJobMiB);
  return Math.max(1, Math.min(cores, idle, memory, most));
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) {
  console.log(testJobs());
}
