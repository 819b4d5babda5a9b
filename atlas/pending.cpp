// Temporary: hooks until the cross-reference and picture work lands.
#include "atlas/atlas_internal.h"
int operand_values_at(int32_t, uint32_t[2]) { return 0; }
void append_references(std::string&, const AtlasModel&, int32_t) {}
