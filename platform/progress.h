// A progress line for long jobs that run without a session, such as the
// atlas: one line on standard error, rewritten in place, shown only when
// standard error is a terminal so that logs and pipes never see it.
#pragma once

#include <string>

void show_progress(const std::string& text);
// Clears the line, if one was shown.
void end_progress();

// The job's closing line: the progress line cleared, then text and a line
// end on standard error, whether or not it is a terminal.
void finish_progress(const std::string& text);
