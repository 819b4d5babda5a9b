// Turns a text dump of the ROM (16 nibbles a line) into a ROM image.
#pragma once

// Converts the whole dump; returns the exit status (0 on success, 1 on any
// failure, which it has reported). On failure the output file is not
// created, and a file already of that name is left as it was.
int convert_dump(const char* input_name, const char* output_name);
