// Placeholder until the object display lands.
#include "objects/objects.h"

int32_t show_object(int32_t address, bool) { return address + 5; }
void rom_walk(int32_t) {}
