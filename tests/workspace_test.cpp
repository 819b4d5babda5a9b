// Workspaces as values: two of them in one process, each answering for its
// own image, and one read by several threads at once.
#include "workspace/workspace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "disasm/disasm.h"
#include "disasm/xref.h"
#include "dump2rom/convert.h"
#include "entries/names.h"
#include "objects/objects.h"
#include "platform/console.h"
#include "tests/support/test_support.h"

namespace {

// An image and its supported entries, in a folder of their own.
std::unique_ptr<Workspace> workspace_in(const std::string& folder, const std::string& nibbles,
                                        const std::string& entries) {
  std::filesystem::create_directory(folder);
  write_file(folder + "/ROM48.BIN", rom_bytes_of(nibbles));
  write_file(folder + "/ENTR48.ADD", entries);
  write_file(folder + "/UENTR48.ADD", "");
  auto workspace = std::make_unique<Workspace>();
  start_capture();
  workspace->open_image((folder + "/ROM48.BIN").c_str());
  workspace->load_entries((folder + "/ENTR48").c_str(), TABLE_SUPPORTED);
  workspace->load_entries((folder + "/UENTR48").c_str(), TABLE_UNSUPPORTED);
  take_capture();
  return workspace;
}

std::string line_at(const Workspace& workspace, int32_t address) {
  OutputCapture capture;
  disassemble_line(Listing{workspace}, address);
  return capture.take();
}

std::string object_at(const Workspace& workspace, int32_t address) {
  OutputCapture capture;
  DisplayState display(Listing{workspace});
  show_object(display, address, true);
  return capture.take();
}

std::vector<int32_t> references_to(const Workspace& workspace, int32_t target) {
  std::vector<Reference> references;
  find_references(workspace, target, references);
  std::vector<int32_t> at;
  for (const Reference& r : references) at.push_back(r.address);
  return at;
}

// A call of a named routine at 0 and an object at 0x40; the two images
// name different addresses and hold different objects, and each workspace
// must answer from its own, in whatever order they are asked.
TEST(Workspace, TwoImagesInOneProcessEachAnswerForItsOwn) {
  ScopedTempDir dir;
  std::string a(0x60, '0'), b(0x60, '0');
  a.replace(0, 7, "8F02000");        // GOSBVL 00020
  a.replace(0x40, 10, "11920A0000");  // a system binary of value 10
  b.replace(0, 7, "8F03000");        // GOSBVL 00030
  b.replace(0x40, 12, "C2A207000094");  // a string of one character, "I"
  auto first = workspace_in("A", a, "=ALPHA EQU #00020\n");
  auto second = workspace_in("B", b, "=BETA EQU #00030\n=GAMMA EQU #00040\n");

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ("00000 8F02000            GOSBVL =ALPHA        \n", line_at(*first, 0));
    EXPECT_EQ("00000 8F03000            GOSBVL =BETA         \n", line_at(*second, 0));
    EXPECT_EQ("00040  02911  #0000A (10)\n", object_at(*first, 0x40));
    EXPECT_EQ("00040  02A2C  $ \"I\"\n", object_at(*second, 0x40));
    EXPECT_EQ(0x20, first->names().address_of("ALPHA"));
    EXPECT_EQ(-1, second->names().address_of("ALPHA"));
    EXPECT_EQ(0x40, second->names().address_of("GAMMA"));
    EXPECT_EQ(1u, first->entries().by_name().size());
    EXPECT_EQ(2u, second->entries().by_name().size());
    EXPECT_EQ(std::vector<int32_t>{0}, references_to(*first, 0x20));
    EXPECT_EQ(std::vector<int32_t>{}, references_to(*second, 0x20));
    EXPECT_EQ(std::vector<int32_t>{0}, references_to(*second, 0x30));
  }
}

// Everything a thread shows of the sample: the whole listing and a routine
// with labels,
// the walk over its objects, objects by O, the references to a few
// addresses and the list of names; the caches that X and N fill on first
// use are filled by whichever thread comes first.
std::string everything_shown(const Workspace& workspace) {
  OutputCapture capture;
  const int32_t end = static_cast<int32_t>(workspace.image().nibbles());
  disassemble_pages(Listing{workspace, true}, 0, end);
  disassemble_pages(Listing{workspace, true}, 0x100, 0x140);
  rom_walk(Listing{workspace}, 0x1000);
  for (int32_t address : {0x1000, 0x1048, 0x10EE, 0x1102, 0x2000}) {
    DisplayState display(Listing{workspace, true});
    show_object(display, address, true);
  }
  for (int32_t target : {0x100, 0x200, 0xE00, 0x1800}) xref_command(Listing{workspace}, target);
  list_names(workspace.names(), "*");
  return capture.take();
}

TEST(Workspace, EightThreadsShowWhatOneShows) {
  ScopedTempDir dir;
  const std::string sample = ZARNIK_SAMPLE_DIR;
  std::filesystem::create_directory("S");
  start_capture();
  ASSERT_EQ(0, convert_dump((sample + "/sample.dump").c_str(), "S/ROM48.BIN"));
  take_capture();
  for (const char* name : {"ENTR48.ADD", "UENTR48.ADD"})
    std::filesystem::copy_file(sample + "/" + name, std::string("S/") + name);
  // No listing waits for a key.
  set_batch_mode(true);
  auto open = [] {
    auto workspace = std::make_unique<Workspace>();
    workspace->open_image("S/ROM48.BIN");
    workspace->load_entries("S/ENTR48", TABLE_SUPPORTED);
    workspace->load_entries("S/UENTR48", TABLE_UNSUPPORTED);
    return workspace;
  };
  const std::string alone = everything_shown(*open());
  ASSERT_NE(alone.find("=SAVPTR:\n00100 "), std::string::npos);
  ASSERT_NE(alone.find("(end ROM )"), std::string::npos);

  auto shared = open();
  std::vector<std::string> shown(8);
  std::vector<std::thread> threads;
  for (std::string& out : shown) threads.emplace_back([&] { out = everything_shown(*shared); });
  for (std::thread& t : threads) t.join();
  set_batch_mode(false);
  for (size_t k = 0; k < shown.size(); ++k) EXPECT_TRUE(shown[k] == alone) << "thread " << k;
}

}  // namespace
