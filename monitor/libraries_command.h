// The B command.
#pragma once

class Workspace;

// B alone: each library of the image (its number, address, count of
// commands and title; "(ROM)" for a built-in one), then the count. B NUM
// (hexadecimal): that library's line, then each of its commands (number,
// address, name with its mark). Paged as N is; records under --json.
void libraries_command(const Workspace& workspace, const char* rest);
