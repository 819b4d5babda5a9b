/*
 * Checks what read_libraries makes of the small handmade image, first whole and then damaged. The
 * digits come from library_fixture_digits, and each reading gives a LibraryIndex that is queried
 * by library number, command number, name or address. The expected addresses are the fixture's own
 * constants, so a change of its layout must keep the two in step. The damaged images are a table
 * of cases run by one loop, each on its own copy of the digits.
 */
#include "libraries/libraries.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "libraries/library_fixture.h"

namespace {

// Keeps the order of the commands, so that a comparison with {1} shows both that command 0 was
// dropped and that command 1 kept its number instead of moving down to 0.
std::vector<int32_t> numbers_of(const Library& library) {
  std::vector<int32_t> numbers;
  for (const LibraryCommand& c : library.commands) numbers.push_back(c.number);
  return numbers;
}

TEST(Libraries, BuiltInAndObjectReadWhole) {
  const LibraryIndex index = read_libraries(library_fixture_digits());
  ASSERT_EQ(index.libraries().size(), 2u);

  const Library* builtin = index.find(0x0B1);
  ASSERT_NE(builtin, nullptr);
  EXPECT_FALSE(builtin->is_object);
  EXPECT_EQ(builtin->address, FIXTURE_BUILTIN);
  EXPECT_EQ(builtin->title, "");
  // The fixture leaves this offset of the header at 0, which stands for no table and must read as
  // -1, not as the address of the field itself.
  EXPECT_EQ(builtin->hash, -1);
  EXPECT_EQ(builtin->links, FIXTURE_BUILTIN_LINKS);
  ASSERT_EQ(builtin->commands.size(), 1u);  // command 1's offset is 0
  EXPECT_EQ(builtin->commands[0].address, FIXTURE_BUILTIN_CMD);
  EXPECT_EQ(builtin->commands[0].name, "");

  const Library* demo = index.find(0x123);
  ASSERT_NE(demo, nullptr);
  EXPECT_TRUE(demo->is_object);
  EXPECT_EQ(demo->address, FIXTURE_LIBRARY);
  // The header follows the prolog (5), the length (5), the name's length (2), DEMO (8) and the
  // length again (2): 22 digits, so 200 + 16 hex = 216.
  EXPECT_EQ(demo->header, FIXTURE_HEADER);
  EXPECT_EQ(demo->title, "DEMO");
  EXPECT_EQ(demo->hash, FIXTURE_HASH);
  EXPECT_EQ(demo->messages, -1);
  EXPECT_EQ(demo->links, FIXTURE_LINKS);
  EXPECT_EQ(demo->config, FIXTURE_CONFIG);
  ASSERT_EQ(demo->commands.size(), 2u);
  // The hash table stores TWO before FIRST, but the commands come by number, each name joined to
  // its link.
  EXPECT_EQ(demo->commands[0].name, "FIRST");
  EXPECT_EQ(demo->commands[0].address, FIXTURE_FIRST);
  EXPECT_EQ(demo->commands[1].name, "TWO");
  EXPECT_EQ(demo->commands[1].address, FIXTURE_TWO);
}

TEST(Libraries, LookupsByNumberNameAndAddress) {
  const LibraryIndex index = read_libraries(library_fixture_digits());
  ASSERT_NE(index.command(0x123, 1), nullptr);
  EXPECT_EQ(index.command(0x123, 1)->address, FIXTURE_TWO);
  // Two kinds of miss: 0B1 exists but its link 1 is 0, while 0B2 is no library at all.
  EXPECT_EQ(index.command(0x0B1, 1), nullptr);
  EXPECT_EQ(index.command(0x0B2, 0), nullptr);
  EXPECT_EQ(index.address_of("TWO"), FIXTURE_TWO);
  EXPECT_EQ(index.address_of("two"), -1);  // case counts
  EXPECT_EQ(index.address_of("TW"), -1);
  EXPECT_EQ(index.names_at(FIXTURE_FIRST), std::vector<std::string_view>{"FIRST"});
  EXPECT_TRUE(index.names_at(FIXTURE_BUILTIN_CMD).empty());
  // Commands without a name count too: 00160 is here though names_at gives nothing for it.
  EXPECT_EQ(index.command_addresses(), (std::vector<int32_t>{FIXTURE_BUILTIN_CMD, FIXTURE_FIRST, FIXTURE_TWO}));
}

// Each case spoils the fixture one way; the reading must stay within the
// image and keep what is still whole.
TEST(Libraries, HostileImagesReadDefensively) {
  struct Case {
    const char* what;
    std::function<void(std::string&)> spoil;
    std::function<void(const LibraryIndex&)> check;
  };
  // The places are counted by hand from the fixture's layout. FIXTURE_HASH + 95 skips the prolog
  // and length (10) and 17 offsets of 5 digits (85), to reach TWO's record. That record takes 2 +
  // 6 + 3 = 11 digits, so FIRST's begins at + 95 + 11. Other names in the fixture would move these
  // places.
  const Case cases[] = {
      {"an object's length past the image: its header is read as the table's",
       [](std::string& d) { fixture_put(d, FIXTURE_LIBRARY + 5, "FFFFF"); },
       [](const LibraryIndex& x) {
         // A failed ASSERT leaves only this lambda, before the pointer is used; the loop goes on
         // to the next case.
         ASSERT_NE(x.find(0x123), nullptr);
         EXPECT_FALSE(x.find(0x123)->is_object);
         EXPECT_EQ(x.find(0x123)->commands.size(), 2u);
       }},
      {"a link table whose length runs past the image",
       [](std::string& d) { fixture_put(d, FIXTURE_LINKS + 5, "FFFFF"); },
       [](const LibraryIndex& x) {
         EXPECT_EQ(x.find(0x123)->links, -1);
         EXPECT_TRUE(x.find(0x123)->commands.empty());
         // TWO is still in the hash table, but without links its command has no address to give.
         EXPECT_EQ(x.address_of("TWO"), -1);
       }},
      {"a link pointing outside the image",
       [](std::string& d) { fixture_offset(d, FIXTURE_LINKS + 10, 0x80000); },
       [](const LibraryIndex& x) { EXPECT_EQ(numbers_of(*x.find(0x123)), std::vector<int32_t>{1}); }},
      {"a name of length 0 ends the names",
       [](std::string& d) { fixture_put(d, FIXTURE_HASH + 95, "00"); },
       [](const LibraryIndex& x) {
         // The spoiled length is that of TWO, the first record, so FIRST behind it is lost as
         // well; the commands come from the links and stay.
         EXPECT_TRUE(x.named().empty());
         EXPECT_EQ(x.find(0x123)->commands.size(), 2u);
       }},
      {"a name longer than what is left of the table",
       [](std::string& d) { fixture_put(d, FIXTURE_HASH + 95 + 11, "F0"); },
       [](const LibraryIndex& x) { EXPECT_EQ(x.address_of("TWO"), FIXTURE_TWO); EXPECT_EQ(x.named().size(), 1u); }},
      {"a name of a command beyond the link table",
       [](std::string& d) { fixture_put(d, FIXTURE_HASH + 95 + 8, "999"); },
       [](const LibraryIndex& x) { EXPECT_EQ(x.address_of("TWO"), -1); EXPECT_EQ(x.address_of("FIRST"), FIXTURE_FIRST); }},
      {"the end of the names before the names: the string's end bounds them",
       [](std::string& d) { fixture_offset(d, FIXTURE_HASH + 10 + 80, FIXTURE_HASH); },
       [](const LibraryIndex& x) { EXPECT_EQ(x.named().size(), 2u); }},
      {"a table without its end is no table; the object stays",
       [](std::string& d) { fixture_put(d, FIXTURE_TABLE + 26, "000"); },
       [](const LibraryIndex& x) {
         // Two records of 3 + 5 + 5 digits put the end mark at + 26. Without it even the whole
         // record of 0B1 is dropped, while 123 is still found by its own object.
         EXPECT_EQ(x.find(0x0B1), nullptr);
         ASSERT_NE(x.find(0x123), nullptr);
         EXPECT_TRUE(x.find(0x123)->is_object);
       }},
      {"a table's header that holds another number",
       [](std::string& d) { fixture_put(d, FIXTURE_BUILTIN, "2B0"); },
       [](const LibraryIndex& x) { EXPECT_EQ(x.find(0x0B1), nullptr); EXPECT_EQ(x.find(0x0B2), nullptr); }},
      {"an offset of the header outside its object",
       [](std::string& d) { fixture_offset(d, FIXTURE_HEADER + 18, 0x3F0); },
       [](const LibraryIndex& x) { EXPECT_FALSE(x.find(0x123)->is_object); }},
      {"an image of zeros",
       [](std::string& d) { d.assign(d.size(), '0'); },
       [](const LibraryIndex& x) { EXPECT_TRUE(x.libraries().empty()); }},
      {"an image of F",
       [](std::string& d) { d.assign(d.size(), 'F'); },
       [](const LibraryIndex& x) { EXPECT_TRUE(x.libraries().empty()); }},
      {"a library object cut by the image's end",
       [](std::string& d) { d.resize(FIXTURE_LIBRARY + 12); d.replace(FIXTURE_TABLE, 30, 30, '0'); },
       [](const LibraryIndex& x) { EXPECT_TRUE(x.libraries().empty()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy for each case, so that no damage carries over to the next.
    std::string digits = library_fixture_digits();
    c.spoil(digits);
    c.check(read_libraries(digits));
  }
}

}  // namespace
