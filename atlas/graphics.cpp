// graphics.html and the pictures: every well-formed graphic of the image.
#include <algorithm>
#include <cstdio>
#include <string_view>

#include "atlas/atlas_internal.h"
#include "atlas/html.h"
#include "atlas/site.h"
#include "objects/objects.h"
#include "objects/records.h"
#include "objects/picture.h"
#include "platform/console.h"
#include "platform/messages.h"
#include "platform/text.h"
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

// The size, in CSS pixels, that the longer side of a graphic is brought to,
// and the bounds of the whole factor that does it.
constexpr int GRAPHIC_READABLE = 128;
constexpr int GRAPHIC_MIN_SCALE = 3;
constexpr int GRAPHIC_MAX_SCALE = 8;

std::string graphic_image(const RomImage& image, int32_t address, const char* root) {
  GraphicShape shape;
  if (!graphic_shape(image, address, &shape)) return "";
  // Each pixel shown as a square of whole screen pixels (the style sheet
  // keeps them sharp), as many as bring the longer side to a size one can
  // read: a 6 by 10 cursor as large as a menu label, a whole screen no
  // smaller than three times.
  const int longer = std::max(1, std::max(shape.width, shape.height));
  const int scale = std::clamp((GRAPHIC_READABLE + longer - 1) / longer, GRAPHIC_MIN_SCALE, GRAPHIC_MAX_SCALE);
  return "<img class=\"graphic\" src=\"" + std::string(root) + graphic_file_of(address) + "\" width=\"" +
         std::to_string(scale * shape.width) + "\" height=\"" + std::to_string(scale * shape.height) +
         "\" alt=\"" + html_text(message_format(N_("graphique en %s"), address_text(address).c_str())) + "\">";
}

namespace {

// How far back a graphic's holder is looked for: the objects that hold
// graphics in a ROM (libraries, programs, lists of them) are far smaller.
constexpr int32_t HOLDER_REACH = 0x10000;
constexpr int HOLDER_TRIES = 32;

// The named object that holds the graphic at address: the graphic itself
// when it is named, else the nearest named object below it that reaches
// past it; -1 when no named object holds it.
int32_t holding_object(const AtlasModel& model, int32_t address) {
  int tries = 0;
  for (int32_t named = named_at_or_below(model, address);
       named >= 0 && address - named < HOLDER_REACH && tries < HOLDER_TRIES;
       named = named_at_or_below(model, named - 1), ++tries) {
    if (named == address) return named;
    if (!is_object_prolog(model.image().read_value(named, 5))) continue;
    DisplayState display(model.listing());
    ObjectEndFinder end(model.listing());  // the display itself is not wanted
    int32_t next = show_object(display, end, named);
    if (next > address) return named;
  }
  return -1;
}

}  // namespace

std::vector<AtlasGraphic> find_graphics(const AtlasModel& model) {
  std::vector<AtlasGraphic> graphics;
  for (int32_t address : prolog_places(model.image(), model.image_nibbles)) {
    if (address >= model.image_nibbles) continue;
    AtlasGraphic graphic{address, {}, {}};
    if (!is_graphic_at(model.image(), address, &graphic.shape)) continue;
    if (!encode_png(read_picture(model.image(), address, graphic.shape), 1, &graphic.png)) graphic.png.clear();
    graphics.push_back(std::move(graphic));
  }
  return graphics;
}

bool has_picture(const std::vector<AtlasGraphic>& graphics, int32_t address) {
  auto it = std::lower_bound(graphics.begin(), graphics.end(), address,
                             [](const AtlasGraphic& g, int32_t a) { return g.address < a; });
  return it != graphics.end() && it->address == address && !it->png.empty();
}

bool write_graphics(Site& site, const AtlasModel& model, const std::vector<AtlasGraphic>& graphics,
                    std::string* failure) {
  std::string figures;
  size_t pictures = 0;
  for (const AtlasGraphic& graphic : graphics) {
    const int32_t address = graphic.address;
    const GraphicShape& shape = graphic.shape;
    std::string id = address_text(address);
    figures += "<figure id=\"" + id + "\">";
    if (!graphic.png.empty()) {
      if (!built_folder_write(site, graphic_file_of(address), graphic.png, failure)) return false;
      ++pictures;
      figures += graphic_image(model.image(), address, "");
    } else {
      figures += "<span class=\"muted\">" + html_text(message_text(N_("aucun pixel"))) + "</span>";
    }
    std::string line = code_link(line_holding(model, address));
    figures += "<figcaption>" +
               message_format(N_("%d &times; %d en %s"), shape.width, shape.height,
                              ("<a class=\"address\" href=\"" + line + "\">" + id + "</a>").c_str()) +
               "<br>";
    int32_t holder = holding_object(model, address);
    if (holder >= 0) {
      figures += message_format(N_("dans %s"), ("<a href=\"" + entry_page_of(holder) + "\">" +
                                                shown_name(marked_names_at(model, holder).front()) + "</a>")
                                                   .c_str());
      if (holder != address) {
        char offset[24];
        std::snprintf(offset, sizeof offset, "+%lX", static_cast<unsigned long>(address - holder));
        figures += offset;
      }
    } else {
      // No named object holds it: the place in the code pages does.
      figures += message_format(
          N_("dans %s"),
          ("<a href=\"" + line + "\">" +
           html_text(message_format(N_("la page de code %s"), address_text(address & ~(CODE_PAGE_NIBBLES - 1)).c_str())) +
           "</a>")
              .c_str());
    }
    figures += "</figcaption></figure>\n";
  }
  const size_t count = graphics.size();

  std::string out;
  const char* title = message_text(N_("Graphiques"));
  append_page_start(out, title, "");
  out += "<h1>" + html_text(title) + "</h1>\n<p>";
  std::string text = message_format(N_("%zu graphique%s dans l'image"), count, plural_s(static_cast<long>(count)));
  if (pictures != count)
    text += message_format(N_(", dont %zu sans aucun pixel"), count - pictures);
  text += message_text(N_(", chacun avec l'objet nommé qui le contient, ou sa page de code quand aucun objet nommé "
                          "ne le contient."));
  out += html_text(text) + "</p>\n<div class=\"gallery\">\n" + figures + "</div>\n";
  append_page_end(out, "");
  return built_folder_write(site, GRAPHICS_PAGE, out, failure);
}
