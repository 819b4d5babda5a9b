// Graphic objects as pictures: half blocks on the console and PNG files.
// The pixels are those whose digits the object display prints: rows from
// the pixel data on, each starting on a byte, pixel x of a row in bit
// x mod 4 of its nibble x / 4, the lowest bit leftmost.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rom/rom.h"

// Where the rows of a graphic end.
enum GraphicEnd {
  GRAPHIC_WHOLE,        // all its rows are there
  GRAPHIC_PAST_LENGTH,  // later rows would pass the end its length field gives
  GRAPHIC_PAST_IMAGE,   // later rows would pass the end of the ROM image
};

struct GraphicShape {
  int32_t width;       // pixels per row, as the object gives it
  int32_t height;      // rows, as the object gives it
  int32_t whole_rows;  // the rows that lie whole within the object and the image
  GraphicEnd end;
};

// The shape of the graphic object at address; false when the object there
// is no graphic.
bool graphic_shape(const RomImage& image, int32_t address, GraphicShape* shape);

// Whether address holds a graphic whose every row lies within the object
// and the image, and then its size (either may be 0).
bool well_formed_graphic(const RomImage& image, int32_t address, int32_t* width, int32_t* height);

// The whole rows of a graphic: pixels[y * width + x] is 1 for a set pixel.
struct Picture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;

  bool empty() const { return width == 0 || height == 0; }
  bool at(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x] != 0; }
};
Picture read_picture(const RomImage& image, int32_t address, const GraphicShape& shape);

// The picture in half blocks, one column per pixel and two rows per line
// (▀ upper pixel set, ▄ lower, █ both, a blank neither), each line without
// its trailing blanks. columns > 0 cuts the lines at that many columns.
std::vector<std::string> picture_lines(const Picture& picture, int32_t columns);

constexpr int PNG_SCALE_MAX = 16;

// A 1-bit greyscale PNG of the picture, set pixels black on white, each
// pixel scale x scale. False when the picture is empty (a PNG holds at least
// one pixel) or cannot be encoded.
bool encode_png(const Picture& picture, int scale, std::string* png);

// The whole rows of the graphic at address as a PNG file at path, written
// atomically: the file is either the whole new picture or as it was. False
// when nothing was written, with *error the error number of the failed file
// operation, or 0 when the address holds no graphic or no pixel to write.
bool write_graphic_png(const RomImage& image, int32_t address, int scale, const char* path, int* error);

// The G command: the picture on the console, and with a file name (and a
// scale) in rest also a PNG file.
void graphic_command(const RomImage& image, int32_t address, const char* rest);
