// How many threads a job that can use them all should run.
#pragma once

// The processors this process may run on (its affinity, as taskset sets
// it), at least 1.
int usable_cores();
