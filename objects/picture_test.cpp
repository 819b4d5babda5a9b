#include "objects/picture.h"

#include <png.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "objects/objects_test_util.h"

namespace objects_test {
namespace {

std::string graphic(uint32_t height, uint32_t width, const std::string& rows) {
  return field(0x02B1E) + field(static_cast<uint32_t>(15 + rows.size())) + field(height) + field(width) +
         rows;
}

std::string command_output(int32_t address, const char* rest = "") {
  start_capture();
  graphic_command(test_workspace().image(), address, rest);
  return take_capture();
}

// Rows of 131 pixels take 34 nibbles: 33 digits and a pad nibble. The first
// row is all set, pad included; the second sets the even pixels; the third
// only the last pixel, in bit 2 of digit 32.
const std::string WIDE_ROWS =
    std::string(34, 'F') + std::string(33, '5') + "0" + std::string(32, '0') + "40";

std::string wide_first_line() {
  std::string line;
  for (int x = 0; x < 131; ++x) line += x % 2 == 0 ? "█" : "▀";
  return line;
}

TEST_F(ObjectDisplay, GraphicsDrawnInHalfBlocks) {
  const DisplayCase CASES[] = {
      {"1 x 1", graphic(1, 1, "10"), "Graphique de 1 × 1 pixels\n▀\n", 0},
      // Pixel x is bit x mod 4 of digit x / 4, the lowest bit leftmost.
      {"4 x 2", graphic(2, 4, "5030"), "Graphique de 4 × 2 pixels\n█▄▀\n", 0},
      // The bits of the second digit beyond the fifth pixel are no pixels;
      // an odd height ends with a line of upper halves.
      {"5 x 3", graphic(3, 5, "FFA001"), "Graphique de 5 × 3 pixels\n▀█▀█▀\n    ▀\n", 0},
      {"8 x 2", graphic(2, 8, "188F"), "Graphique de 8 × 2 pixels\n▀  ▄▄▄▄█\n", 0},
      // Rows of 9 pixels take two bytes: the second row starts after the
      // pad nibble, not right after the third digit.
      {"9 x 2", graphic(2, 9, "100F001F"), "Graphique de 9 × 2 pixels\n▀       ▄\n", 0},
      {"131 x 3", graphic(3, 131, WIDE_ROWS),
       "Graphique de 131 × 3 pixels\n" + wide_first_line() + "\n" + std::string(130, ' ') + "▀\n", 0},
      {"0 x 0", graphic(0, 0, ""), "Graphique de 0 × 0 pixels\n", 0},
      {"0 x 3", graphic(3, 0, "00"), "Graphique de 0 × 3 pixels\n", 0},
      // Only whole rows are drawn: here the length field leaves one and a
      // half rows of the next object's digits.
      {"rows past the length field", graphic(0xFFFFF, 4, "1F") + "F",
       "Graphique de 4 × 1048575 pixels\n▀\nGraphique tronqué : 1/1048575 lignes (fin de l'objet)\n", 0},
      {"another kind of object", field(0x02911) + field(10), "Erreur: pas de graphique en 00000\n", 0},
  };
  for (const DisplayCase& c : CASES) {
    SCOPED_TRACE(c.what);
    Image().put(0, c.nibbles).open();
    EXPECT_EQ(c.text, command_output(0));
  }
}

TEST_F(ObjectDisplay, GraphicRowsPastTheImage) {
  // A whole graphic whose last two rows lie beyond the end of the image.
  std::string full = graphic(4, 4, "10203040");
  Image().put(0x10, full.substr(0, full.size() - 4)).open();
  EXPECT_EQ("Graphique de 4 × 4 pixels\n▀▄\nGraphique tronqué : 2/4 lignes (fin de l'image ROM)\n",
            command_output(0x10));
  int32_t width = -1, height = -1;
  EXPECT_FALSE(well_formed_graphic(test_workspace().image(), 0x10, &width, &height));

  Image().put(0x10, full).open();
  ASSERT_TRUE(well_formed_graphic(test_workspace().image(), 0x10, &width, &height));
  EXPECT_EQ(4, width);
  EXPECT_EQ(4, height);
  EXPECT_FALSE(well_formed_graphic(test_workspace().image(), 0x11, &width, &height));
}

TEST_F(ObjectDisplay, GraphicHeaderCutShort) {
  // The image ends inside the width field of a 16 x 3 graphic: what lies
  // beyond it reads as 0, a width that the object does not give.
  const std::string header = field(0x02B1E) + field(15 + 3 * 4) + field(3) + field(0x10);
  Image().put(0, header.substr(0, 16)).open();
  EXPECT_EQ("Graphique de 0 × 3 pixels\nGraphique tronqué : 0/3 lignes (fin de l'image ROM)\n",
            command_output(0));
  int32_t width = -1, height = -1;
  EXPECT_FALSE(well_formed_graphic(test_workspace().image(), 0, &width, &height));
  // A length field that ends the object before its width field.
  Image().put(0, field(0x02B1E) + field(10) + field(3) + field(0)).open();
  EXPECT_EQ("Graphique de 0 × 3 pixels\nGraphique tronqué : 0/3 lignes (fin de l'objet)\n",
            command_output(0));
  EXPECT_FALSE(well_formed_graphic(test_workspace().image(), 0, &width, &height));
}

TEST_F(ObjectDisplay, GraphicLinesCutAtAWidth) {
  Image().put(0, graphic(3, 5, "FFA001")).open();
  GraphicShape shape;
  ASSERT_TRUE(graphic_shape(test_workspace().image(), 0, &shape));
  Picture picture = read_picture(test_workspace().image(), 0, shape);
  EXPECT_EQ((std::vector<std::string>{"▀█▀", ""}), picture_lines(picture, 3));
  EXPECT_EQ((std::vector<std::string>{"▀█▀█▀", "    ▀"}), picture_lines(picture, 5));
}

// ---- PNG files ------------------------------------------------------------

struct Png {
  bool read = false;
  png_uint_32 width = 0, height = 0;
  int bit_depth = 0, color_type = 0;
  std::vector<std::vector<bool>> black;  // [y][x]
};

// Decodes a PNG file with libpng as any viewer would, keeping the format
// it was written in.
Png read_png(const std::string& path) {
  Png result;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return result;
  png_structp reader = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(reader);
  std::vector<std::vector<png_byte>> rows;
  if (setjmp(png_jmpbuf(reader)) == 0) {
    png_init_io(reader, file);
    png_read_info(reader, info);
    int interlace, compression, filter;
    png_get_IHDR(reader, info, &result.width, &result.height, &result.bit_depth, &result.color_type,
                 &interlace, &compression, &filter);
    rows.assign(result.height, std::vector<png_byte>(png_get_rowbytes(reader, info)));
    for (auto& row : rows) png_read_row(reader, row.data(), nullptr);
    png_read_end(reader, nullptr);
    result.read = true;
  }
  png_destroy_read_struct(&reader, &info, nullptr);
  std::fclose(file);
  if (result.read && result.bit_depth == 1) {
    for (const auto& row : rows) {
      std::vector<bool> line;
      for (png_uint_32 x = 0; x < result.width; ++x) line.push_back(((row[x / 8] >> (7 - x % 8)) & 1) == 0);
      result.black.push_back(line);
    }
  }
  return result;
}

void expect_png_of(const std::string& path, const std::vector<std::string>& pixels, int scale) {
  Png png = read_png(path);
  ASSERT_TRUE(png.read);
  EXPECT_EQ(1, png.bit_depth);
  EXPECT_EQ(PNG_COLOR_TYPE_GRAY, png.color_type);
  ASSERT_EQ(pixels[0].size() * scale, png.width);
  ASSERT_EQ(pixels.size() * scale, png.height);
  for (png_uint_32 y = 0; y < png.height; ++y)
    for (png_uint_32 x = 0; x < png.width; ++x)
      ASSERT_EQ(pixels[y / scale][x / scale] == '#', png.black[y][x]) << "at " << x << ", " << y;
}

// The 9 x 3 graphic of the file tests, pixel by pixel.
const std::vector<std::string> NINE_BY_THREE = {
    "#..#....#",
    ".##.####.",
    "#.#.#.#.#",
};
const std::string NINE_BY_THREE_ROWS = "901F" "6F00" "5510";

std::set<std::string> directory_entries() {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(".")) names.insert(entry.path().filename().string());
  return names;
}

TEST_F(ObjectDisplay, GraphicWrittenAsPng) {
  Image().put(0, graphic(3, 9, NINE_BY_THREE_ROWS)).put(0x40, graphic(3, 131, WIDE_ROWS)).open();
  const std::string picture = "Graphique de 9 × 3 pixels\n▀▄▄▀▄▄▄▄▀\n▀ ▀ ▀ ▀ ▀\n";

  EXPECT_EQ(picture + "Fichier nine.png écrit (9 × 3 pixels)\n", command_output(0, "nine.png"));
  expect_png_of("nine.png", NINE_BY_THREE, 1);
  EXPECT_EQ(picture + "Fichier nine3.PNG écrit (27 × 9 pixels)\n", command_output(0, "nine3.PNG 3"));
  expect_png_of("nine3.PNG", NINE_BY_THREE, 3);

  std::vector<std::string> wide(3);
  for (int x = 0; x < 131; ++x) {
    wide[0] += '#';
    wide[1] += x % 2 == 0 ? '#' : '.';
    wide[2] += x == 130 ? '#' : '.';
  }
  int error = -1;
  ASSERT_TRUE(write_graphic_png(test_workspace().image(), 0x40, 3, "wide.png", &error));
  expect_png_of("wide.png", wide, 3);
  EXPECT_EQ((std::set<std::string>{"TEST.BIN", "nine.png", "nine3.PNG", "wide.png"}), directory_entries());
}

TEST_F(ObjectDisplay, GraphicPngReplacesAnExistingFile) {
  Image().put(0, graphic(3, 9, NINE_BY_THREE_ROWS)).open();
  write_file("old.png", std::string(100000, 'x'));
  int error = -1;
  ASSERT_TRUE(write_graphic_png(test_workspace().image(), 0, 2, "old.png", &error));
  expect_png_of("old.png", NINE_BY_THREE, 2);
  EXPECT_EQ((std::set<std::string>{"TEST.BIN", "old.png"}), directory_entries());
}

TEST_F(ObjectDisplay, GraphicPngFailures) {
  Image().put(0, graphic(3, 9, NINE_BY_THREE_ROWS)).put(0x40, graphic(0, 0, "")).put(0x80, field(0x02911)).open();
  std::filesystem::create_directory("taken.png");
  mkfifo("fifo.png", 0644);
  const std::string picture = "Graphique de 9 × 3 pixels\n▀▄▄▀▄▄▄▄▀\n▀ ▀ ▀ ▀ ▀\n";
  struct Case {
    int32_t address;
    const char* rest;
    std::string text;
  };
  const Case CASES[] = {
      {0, "missing/g.png", picture + "Erreur: écriture de missing/g.png impossible (2)\n"},
      // Anything but a regular file in the way stays as it is.
      {0, "taken.png", picture + "Erreur: taken.png laissé tel quel : c'est un répertoire\n"},
      {0, "fifo.png", picture + "Erreur: fifo.png laissé tel quel : c'est un tube\n"},
      {0x40, "empty.png", "Graphique de 0 × 0 pixels\nErreur: graphique sans pixels, empty.png non écrit\n"},
      {0x80, "binary.png", "Erreur: pas de graphique en 00080\n"},
      {0, "g.txt", "Erreur: g.txt n'est pas un nom de fichier .png\n"},
      {0, ".png", "Erreur: .png n'est pas un nom de fichier .png\n"},
      {0, "g.png 0", "Erreur: échelle 0 invalide (de 1 à 16)\n"},
      {0, "g.png 17", "Erreur: échelle 17 invalide (de 1 à 16)\n"},
      {0, "g.png x2", "Erreur: échelle x2 invalide (de 1 à 16)\n"},
  };
  for (const Case& c : CASES) {
    SCOPED_TRACE(c.rest);
    EXPECT_EQ(c.text, command_output(c.address, c.rest));
  }
  EXPECT_EQ((std::set<std::string>{"TEST.BIN", "fifo.png", "taken.png"}), directory_entries());
  EXPECT_TRUE(std::filesystem::is_empty("taken.png"));
  EXPECT_TRUE(std::filesystem::is_fifo("fifo.png"));

  // In batch mode the failures go apart from the output, the picture not.
  set_batch_mode(true);
  start_capture();
  graphic_command(test_workspace().image(), 0, "missing/g.png");
  graphic_command(test_workspace().image(), 0x80, "");
  EXPECT_EQ(picture, take_capture());
  EXPECT_EQ("Erreur: écriture de missing/g.png impossible (2)\n"
            "Erreur: pas de graphique en 00080\n",
            take_failure_capture());
  set_batch_mode(false);

  int error = -1;
  EXPECT_FALSE(write_graphic_png(test_workspace().image(), 0x80, 1, "binary.png", &error));
  EXPECT_EQ(0, error);
  EXPECT_FALSE(write_graphic_png(test_workspace().image(), 0x40, 1, "empty.png", &error));
  EXPECT_EQ(0, error);
  EXPECT_FALSE(write_graphic_png(test_workspace().image(), 0, 1, "missing/g.png", &error));
  EXPECT_EQ(2, error);
}

}  // namespace
}  // namespace objects_test
