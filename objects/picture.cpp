// Graphics drawn: half-block text for the console, PNG files with libpng.
#include "objects/picture.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>

#include "objects/fields.h"
#include "objects/graphics.h"
#include "objects/objects.h"
#include "objects/prologs.h"
#include "platform/console.h"
#include "platform/json.h"
#include "platform/messages.h"
#include "platform/file.h"
#include "platform/pager.h"
#include "platform/text.h"
#include "rom/rom.h"

namespace {

const char MSG_NO_GRAPHIC[] = N_("Erreur: pas de graphique en %05lX\n");
const char MSG_SIZE[] = N_("Graphique de %d × %d pixels\n");
const char MSG_PAST_LENGTH[] = N_("Graphique tronqué : %d/%d lignes (fin de l'objet)\n");
const char MSG_PAST_IMAGE[] = N_("Graphique tronqué : %d/%d lignes (fin de l'image ROM)\n");
const char MSG_CUT[] = N_("Image coupée à %d colonnes sur %d (largeur du terminal)\n");
const char MSG_NOT_PNG[] = N_("Erreur: %s n'est pas un nom de fichier .png\n");
const char MSG_BAD_SCALE[] = N_("Erreur: échelle %s invalide (de 1 à %d)\n");
const char MSG_NOTHING_TO_WRITE[] = N_("Erreur: graphique sans pixels, %s non écrit\n");
const char MSG_ENCODE_FAILED[] = N_("Erreur: codage PNG de %s impossible\n");
const char MSG_WRITE_FAILED[] = N_("Erreur: écriture de %s impossible (%d)\n");
const char MSG_REFUSED[] = N_("Erreur: %s laissé tel quel : %s\n");
const char MSG_WRITTEN[] = N_("Fichier %s écrit (%d × %d pixels)\n");

// The three half blocks in UTF-8, and the blank for neither pixel.
const char UPPER_HALF[] = "\xE2\x96\x80";
const char LOWER_HALF[] = "\xE2\x96\x84";
const char FULL_BLOCK[] = "\xE2\x96\x88";

// ---- PNG --------------------------------------------------------------------

void append_png_bytes(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}
void flush_nothing(png_structp) {}
// libpng would print its messages on standard error; a failure is reported
// by the caller instead.
[[noreturn]] void png_failed(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void png_warned(png_structp, png_const_charp) {}

// libpng reports failures by a longjmp back to the setjmp here, so nothing
// in this function owns a resource that the jump would leak: the caller
// holds the row buffer and the output.
bool encode_rows(png_structp png, png_infop info, const Picture& picture, int scale,
                 png_bytep row, size_t row_bytes, std::string* out) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, out, append_png_bytes, flush_nothing);
  // The default limit of a million pixels a side is meant for reading
  // untrusted files; a wide graphic scaled up passes it.
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  const png_uint_32 width = static_cast<png_uint_32>(picture.width) * static_cast<png_uint_32>(scale);
  const png_uint_32 height = static_cast<png_uint_32>(picture.height) * static_cast<png_uint_32>(scale);
  png_set_IHDR(png, info, width, height, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int32_t y = 0; y < picture.height; ++y) {
    // Grey 1 is white; a set pixel clears its bits, the leftmost in the
    // byte's high bit.
    std::memset(row, 0xFF, row_bytes);
    for (int32_t x = 0; x < picture.width; ++x) {
      if (!picture.at(x, y)) continue;
      for (png_uint_32 k = static_cast<png_uint_32>(x) * scale, e = k + scale; k < e; ++k)
        row[k / 8] = static_cast<png_byte>(row[k / 8] & ~(0x80 >> (k % 8)));
    }
    for (int copy = 0; copy < scale; ++copy) png_write_row(png, row);
  }
  png_write_end(png, nullptr);
  return true;
}

// ---- The command ------------------------------------------------------------

// The next blank-separated word of *cursor, as the command line splits them.
bool png_name(const std::string& name) {
  if (name.size() < 5) return false;
  std::string suffix = name.substr(name.size() - 4);
  for (char& c : suffix) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return suffix == ".png";
}

// A scale typed in decimal; 0 when it is no number from 1 to the maximum.
int parse_scale(const std::string& word) {
  if (word.empty() || word.size() > 2) return 0;
  int scale = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return 0;
    scale = scale * 10 + (c - '0');
  }
  return scale >= 1 && scale <= PNG_SCALE_MAX ? scale : 0;
}

// Pages of lines on a terminal, as D shows them; files and pipes take the
// picture whole, since the keys of a script are no answers to a page.
void print_paged(const std::vector<std::string>& lines, bool paged) {
  Pager pager = start_listing(true);
  for (const std::string& line : lines) {
    if (paged && !pager_next_line(pager)) return;
    write_text(line);
    write_text("\n", 1);
  }
}

// The picture as a PNG file; false, after the message, when it could not
// be written.
bool write_png_file(const std::string& file, const Picture& picture, int scale) {
  const std::string shown_file = typed_text_shown(file.c_str());
  if (picture.empty()) {
    print_failure(MSG_NOTHING_TO_WRITE, shown_file.c_str());
    return false;
  }
  std::string png;
  if (!encode_png(picture, scale, &png)) {
    print_failure(MSG_ENCODE_FAILED, shown_file.c_str());
    return false;
  }
  int error = 0;
  if (!write_file_atomically(file.c_str(), png.data(), png.size(), &error)) {
    if (error < 0)
      print_failure(MSG_REFUSED, shown_file.c_str(), file_error_text(error));
    else
      print_failure(MSG_WRITE_FAILED, shown_file.c_str(), error);
    return false;
  }
  return true;
}

// The record of G: the size, the whole rows as strings of 0 and 1 (a set
// pixel), where they end, and the PNG file written, if any.
void print_graphic_record(int32_t address, const GraphicShape& shape, const Picture& picture,
                          const std::string& file) {
  std::vector<std::string> rows(static_cast<size_t>(picture.height));
  for (int32_t y = 0; y < picture.height; ++y) {
    rows[static_cast<size_t>(y)].reserve(static_cast<size_t>(picture.width));
    for (int32_t x = 0; x < picture.width; ++x) rows[static_cast<size_t>(y)] += picture.at(x, y) ? '1' : '0';
  }
  static const char* const ENDS[] = {"whole", "object", "image"};
  JsonLine record("graphic");
  record.address("address", address)
      .number("width", shape.width)
      .number("height", shape.height)
      .number("whole_rows", shape.whole_rows)
      .text("end", ENDS[shape.end])
      .texts("rows", rows);
  if (file.empty())
    record.null("file");
  else
    record.text("file", file);
  record.print();
}

}  // namespace

bool graphic_shape(const RomImage& image, int32_t address, GraphicShape* shape) {
  // Fields beyond the last signed address could not be read.
  if (address < 0 || address > INT32_MAX - GRAPHIC_ROWS) return false;
  if (read_field(image, address) != PROLOG_GRAPHIC) return false;
  shape->width = read_field(image, address + 15);
  shape->height = read_field(image, address + 10);
  const int64_t data = static_cast<int64_t>(address) + GRAPHIC_ROWS;
  const int64_t object_end = static_cast<int64_t>(address) + 5 + read_field(image, address + 5);
  const int64_t image_end = image.nibbles();
  const int64_t row = graphic_row_nibbles(shape->width);
  shape->whole_rows = shape->height;
  shape->end = GRAPHIC_WHOLE;
  // Fields that the image or the object does not hold whole give no size to
  // draw, even a width of 0.
  if (data > image_end || data > object_end) {
    shape->whole_rows = 0;
    shape->end = data > image_end ? GRAPHIC_PAST_IMAGE : GRAPHIC_PAST_LENGTH;
    return true;
  }
  if (row == 0 || shape->height == 0) return true;
  // The object's own end first: a graphic cut by its length is damaged
  // wherever it lies.
  const int64_t by_length = std::max<int64_t>(0, object_end - data) / row;
  const int64_t by_image = std::max<int64_t>(0, image_end - data) / row;
  if (by_length < shape->height && by_length <= by_image) {
    shape->whole_rows = static_cast<int32_t>(by_length);
    shape->end = GRAPHIC_PAST_LENGTH;
  } else if (by_image < shape->height) {
    shape->whole_rows = static_cast<int32_t>(by_image);
    shape->end = GRAPHIC_PAST_IMAGE;
  }
  return true;
}

bool well_formed_graphic(const RomImage& image, int32_t address, int32_t* width, int32_t* height) {
  GraphicShape shape;
  if (!graphic_shape(image, address, &shape) || shape.end != GRAPHIC_WHOLE) return false;
  *width = shape.width;
  *height = shape.height;
  return true;
}

Picture read_picture(const RomImage& image, int32_t address, const GraphicShape& shape) {
  Picture picture;
  if (shape.width == 0 || shape.whole_rows == 0) return picture;
  picture.width = shape.width;
  picture.height = shape.whole_rows;
  picture.pixels.resize(static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height));
  const int64_t digits = graphic_row_digits(shape.width);
  const int64_t stride = graphic_row_nibbles(shape.width);
  char text[ROM_MAX_READ + 1];
  for (int32_t y = 0; y < picture.height; ++y) {
    // Whole rows lie within the image, whose addresses are signed 32-bit.
    const int64_t row = static_cast<int64_t>(address) + GRAPHIC_ROWS + y * stride;
    uint8_t* out = &picture.pixels[static_cast<size_t>(y) * picture.width];
    int32_t x = 0;
    for (int64_t done = 0; done < digits; done += ROM_MAX_READ) {
      int count = static_cast<int>(std::min<int64_t>(ROM_MAX_READ, digits - done));
      image.read_nibbles(static_cast<int32_t>(row + done), count, text);
      for (int k = 0; k < count; ++k) {
        int nibble = hex_value(text[k]);
        for (int bit = 0; bit < 4 && x < picture.width; ++bit, ++x) out[x] = (nibble >> bit) & 1;
      }
    }
  }
  return picture;
}

std::vector<std::string> picture_lines(const Picture& picture, int32_t columns) {
  std::vector<std::string> lines;
  if (picture.empty()) return lines;
  const int32_t shown = columns > 0 ? std::min(columns, picture.width) : picture.width;
  for (int32_t y = 0; y < picture.height; y += 2) {
    std::string line;
    size_t inked = 0;  // the length up to the last half block
    for (int32_t x = 0; x < shown; ++x) {
      bool upper = picture.at(x, y);
      bool lower = y + 1 < picture.height && picture.at(x, y + 1);
      if (upper || lower) {
        line += upper && lower ? FULL_BLOCK : upper ? UPPER_HALF : LOWER_HALF;
        inked = line.size();
      } else {
        line += ' ';
      }
    }
    line.resize(inked);
    lines.push_back(std::move(line));
  }
  return lines;
}

bool encode_png(const Picture& picture, int scale, std::string* png) {
  if (picture.empty() || scale < 1 || scale > PNG_SCALE_MAX) return false;
  png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_failed, png_warned);
  if (writer == nullptr) return false;
  png_infop info = png_create_info_struct(writer);
  if (info == nullptr) {
    png_destroy_write_struct(&writer, nullptr);
    return false;
  }
  const size_t row_bytes = (static_cast<size_t>(picture.width) * static_cast<size_t>(scale) + 7) / 8;
  std::vector<png_byte> row(row_bytes);
  png->clear();
  bool done = encode_rows(writer, info, picture, scale, row.data(), row_bytes, png);
  png_destroy_write_struct(&writer, &info);
  if (!done) png->clear();
  return done;
}

bool write_graphic_png(const RomImage& image, int32_t address, int scale, const char* path, int* error) {
  *error = 0;
  GraphicShape shape;
  if (!graphic_shape(image, address, &shape)) return false;
  std::string png;
  if (!encode_png(read_picture(image, address, shape), scale, &png)) return false;
  return write_file_atomically(path, png.data(), png.size(), error);
}

void graphic_command(const RomImage& image, int32_t address, const char* rest) {
  GraphicShape shape;
  if (!graphic_shape(image, address, &shape)) {
    print_failure(MSG_NO_GRAPHIC, static_cast<long>(address));
    return;
  }
  const std::string file(next_word(rest));
  const std::string scale_word(next_word(rest));
  int scale = 1;
  if (!file.empty()) {
    if (!png_name(file)) {
      print_failure(MSG_NOT_PNG, typed_text_shown(file.c_str()).c_str());
      return;
    }
    if (!scale_word.empty() && (scale = parse_scale(scale_word)) == 0) {
      print_failure(MSG_BAD_SCALE, typed_text_shown(scale_word.c_str()).c_str(), PNG_SCALE_MAX);
      return;
    }
  }

  const Picture picture = read_picture(image, address, shape);
  if (json_output()) {
    bool written = !file.empty() && write_png_file(file, picture, scale);
    print_graphic_record(address, shape, picture, written ? file : "");
    return;
  }
  print_message(MSG_SIZE, shape.width, shape.height);
  const int columns = terminal_columns();
  print_paged(picture_lines(picture, columns), columns > 0);
  if (shape.end == GRAPHIC_PAST_LENGTH) print_message(MSG_PAST_LENGTH, shape.whole_rows, shape.height);
  if (shape.end == GRAPHIC_PAST_IMAGE) print_message(MSG_PAST_IMAGE, shape.whole_rows, shape.height);
  if (columns > 0 && shape.width > columns && !picture.empty()) print_message(MSG_CUT, columns, shape.width);
  if (file.empty() || !write_png_file(file, picture, scale)) return;
  print_message(MSG_WRITTEN, typed_text_shown(file.c_str()).c_str(), picture.width * scale,
                picture.height * scale);
}
