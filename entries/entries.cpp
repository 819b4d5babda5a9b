// Placeholder until the entry tables land: every table is empty.
#include "entries/entries.h"

void build_entry_index(const char*) {}
void load_entry_table(const char*, int) {}
int table_names_at(int32_t, std::string& text, int) { text.clear(); return 0; }
int entry_names_at(int32_t, std::string& text) { text.clear(); return 0; }
int32_t table_address_of(const char*, int) { return -1; }
int32_t symbol_address(const char*) { return -1; }
