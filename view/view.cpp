// Placeholder until the memory view and the search land.
#include "view/view.h"

void memory_view(int32_t) {}
void search_memory(int32_t, const char*) {}
