#include "workspace/workspace.h"

void Workspace::open_image(const char* file_name) {
  image_.open(file_name);
  forget_caches();
}

void Workspace::load_entries(const char* base_name, int table) {
  entries_.load(base_name, table);
  forget_caches();
}

void Workspace::forget_caches() {
  references.reset();
  flow.reset();
  analysed_references.reset();
}
