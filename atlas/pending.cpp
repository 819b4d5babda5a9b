// Temporary: hooks until the cross-reference and picture work lands.
#include "atlas/atlas_internal.h"
int operand_values_at(int32_t, uint32_t[2]) { return 0; }
#include "atlas/site.h"
void append_references(std::string&, const AtlasModel&, int32_t) {}
bool write_graphics(Site& site, const AtlasModel&, std::vector<int32_t>* g, std::string* failure) {
  g->clear();
  return site_write(site, "graphics.html", "<!DOCTYPE html><html><body></body></html>", failure);
}
