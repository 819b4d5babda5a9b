// graphics.html and the pictures: every well-formed graphic of the image.
#include <cstdio>
#include <string_view>

#include "atlas/atlas_internal.h"
#include "atlas/html.h"
#include "atlas/site.h"
#include "objects/picture.h"
#include "rom/rom.h"

namespace {

// The graphic prolog 02B1E as it lies in the image, least significant
// nibble first.
constexpr std::string_view GRAPHIC_PROLOG = "E1B20";

// A graphic whose rows all lie within the image and whose length field
// gives exactly its rows: a run of digits that merely starts like a graphic
// seldom has both.
bool is_graphic_at(const RomImage& image, int32_t address, GraphicShape* shape) {
  if (!graphic_shape(image, address, shape) || shape->end != GRAPHIC_WHOLE) return false;
  int64_t row = 2 * ((static_cast<int64_t>(shape->width) + 7) / 8);
  return image.read_value(address + 5, 5) == 15 + row * shape->height;
}

// Where the prolog lies, found in the image's digits read a block at a time.
std::vector<int32_t> prolog_places(const RomImage& image, int32_t image_nibbles) {
  std::vector<int32_t> places;
  const int overlap = static_cast<int>(GRAPHIC_PROLOG.size()) - 1;
  char text[ROM_MAX_READ + 1];
  for (int32_t start = 0; start < image_nibbles; start += ROM_MAX_READ - overlap) {
    image.read_nibbles(start, ROM_MAX_READ, text);
    std::string_view block(text, ROM_MAX_READ);
    for (size_t at = block.find(GRAPHIC_PROLOG); at != std::string_view::npos; at = block.find(GRAPHIC_PROLOG, at + 1)) {
      int32_t address = start + static_cast<int32_t>(at);
      // The overlap finds a prolog twice; the first block keeps it.
      if (at < static_cast<size_t>(ROM_MAX_READ - overlap) || start + ROM_MAX_READ >= image_nibbles)
        if (places.empty() || places.back() != address) places.push_back(address);
    }
  }
  return places;
}

}  // namespace

std::string graphic_image(const RomImage& image, int32_t address, const char* root) {
  GraphicShape shape;
  if (!graphic_shape(image, address, &shape)) return "";
  // Shown three times as large, each pixel kept square and sharp.
  return "<img class=\"graphic\" src=\"" + std::string(root) + graphic_file_of(address) + "\" width=\"" +
         std::to_string(3 * shape.width) + "\" height=\"" + std::to_string(3 * shape.height) +
         "\" alt=\"graphic at " + address_text(address) + "\">";
}

bool write_graphics(Site& site, const AtlasModel& model, std::vector<int32_t>* graphics, std::string* failure) {
  graphics->clear();
  std::string rows;
  size_t count = 0;
  for (int32_t address : prolog_places(model.image(), model.image_nibbles)) {
    if (address >= model.image_nibbles) continue;
    GraphicShape shape;
    if (!is_graphic_at(model.image(), address, &shape)) continue;
    ++count;
    std::string id = address_text(address);
    rows += "<tr id=\"" + id + "\"><td>";
    std::string png;
    if (encode_png(read_picture(model.image(), address, shape), 1, &png)) {
      if (!site_write(site, graphic_file_of(address), png, failure)) return false;
      graphics->push_back(address);
      rows += graphic_image(model.image(), address, "");
    } else {
      rows += "<span class=\"muted\">no pixel</span>";
    }
    rows += "</td><td>" + std::to_string(shape.width) + " &times; " + std::to_string(shape.height) + "</td><td>";
    int32_t line = line_holding(model, address);
    rows += "<a class=\"address\" href=\"" + code_link(line) + "\">" + id + "</a></td><td>";
    int32_t entry = named_at_or_below(model, address);
    if (entry >= 0) {
      rows += "<a href=\"" + entry_page_of(entry) + "\">" + shown_name(marked_names_at(model, entry).front()) +
              "</a>";
      if (entry != address) {
        char offset[24];
        std::snprintf(offset, sizeof offset, "+%lX", static_cast<unsigned long>(address - entry));
        rows += offset;
      }
    }
    rows += "</td></tr>\n";
  }

  std::string out;
  append_page_start(out, "Graphics", "");
  out += "<nav><a href=\"index.html\">Index</a><a href=\"" + code_page_of(0) + "\">Code pages</a></nav>\n";
  out += "<h1>Graphics</h1>\n<p>" + std::to_string(count) + (count == 1 ? " graphic" : " graphics") +
         " in the image.</p>\n";
  out += "<table>\n<thead><tr><th>Picture</th><th>Size</th><th>Address</th><th>In</th></tr></thead>\n<tbody>\n";
  out += rows;
  out += "</tbody>\n</table>\n";
  append_page_end(out);
  return site_write(site, "graphics.html", out, failure);
}
