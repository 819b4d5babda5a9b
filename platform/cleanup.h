// What a job that builds something on disk needs so that it leaves nothing
// behind: the signals that end a program turned into a request the job sees
// between its steps, and a lock that tells the leftovers of a job that was
// killed outright (SIGKILL, a power cut) from the work of one still running.
#pragma once

// ---- Signals ----------------------------------------------------------------

// From now on SIGINT, SIGTERM and SIGHUP (those not ignored) only note that
// the program was asked to end; the job polls stop_signal() between its
// steps, from any thread, removes what it had begun, and calls
// end_by_signal(). Signals already ignored stay ignored.
void catch_stop_signals();
// The signal that asked the program to end since catch_stop_signals(), or 0.
int stop_signal();
// Puts back the handlers that were there before catch_stop_signals(); a
// signal noted meanwhile is not raised again.
void release_stop_signals();
// Puts back the earlier handlers and raises sig, so that the program ends
// as the signal would have ended it (the shell sees it killed by sig);
// returns only when the earlier handler does.
void end_by_signal(int sig);

// ---- Job locks ------------------------------------------------------------

// Creates the file at path and holds an exclusive lock on it for as long as
// the returned handle is open (or the process lives): a handle, or -1 with
// the error number in *error.
int hold_job_lock(const char* path, int* error);
void drop_job_lock(int handle);

// Whether the file at path is a job lock that no living process holds: the
// job that made it ended without removing its work.
bool job_lock_abandoned(const char* path);
