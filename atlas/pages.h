// The HTML of each kind of page of the atlas, from the model: what the
// build writes, and in which file. Each function makes its page whole and
// touches no file, so that the build may call them from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "atlas/atlas.h"
#include "atlas/atlas_internal.h"

// A page and the file it goes to, from the atlas's folder.
struct PageFile {
  std::string path;
  std::string html;
};

// The code page that begins at page (a multiple of CODE_PAGE_NIBBLES).
std::string code_page(const AtlasModel& model, int32_t page);
// How many code pages cover the image.
size_t code_page_count(const AtlasModel& model);

// code.html: the code pages by their address ranges.
std::string code_pages_page(const AtlasModel& model);

// The page of a named address, then the pages of the references that it
// cannot hold. has_graphic: a picture of the object there was written.
std::vector<PageFile> entry_pages(const AtlasModel& model, int32_t address, bool has_graphic);

// The copy of the notes that goes with the atlas, in the notes file's own
// format: "" when there are none.
std::string notes_copy(const AtlasModel& model);

// index.html: the files, the notes (notes is their copy) and every name;
// graphics is the number of graphics.
std::string index_page(const AtlasModel& model, const AtlasFiles& files, size_t graphics, const std::string& notes);

// names.js: the names as data, for the find box.
std::string names_script(const AtlasModel& model);
