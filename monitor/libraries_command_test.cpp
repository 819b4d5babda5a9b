// B, the ROMPTRs' targets, the commands' names and the flow's roots on the
// image of libraries/library_fixture.h.
#include <gtest/gtest.h>

#include <string>

#include "flow/flow.h"
#include "libraries/library_fixture.h"
#include "monitor/monitor.h"
#include "platform/console.h"
#include "platform/json.h"
#include "tests/support/test_support.h"

namespace {

// Runs typed command lines through the real command loop and compares the whole captured output,
// prompts included. Each test starts from the fixture's image and supported entry table, loaded
// anew into the shared test workspace, and a helper turns input text into output text. The JSON
// mode outlives a call, so both the helper and the teardown switch it off.
class LibrariesCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    open_rom_of(library_fixture_digits());
    load_entry_tables_of(LIBRARY_FIXTURE_SUPPORTED);
  }
  void TearDown() override { set_json_output(false); }

  // The input ends without Q, so the loop stops at the end of input, after one more prompt:
  // expected texts therefore finish with "Z: ". The input must be fed before the loop starts, and
  // the mode set before any command runs.
  static std::string session(const std::string& input, bool labels = false, bool json = false) {
    set_json_output(json);
    feed_input(input);
    start_capture();
    Session s{test_workspace()};
    s.labels = labels;
    command_loop(s, "Z");
    std::string out = take_capture();
    set_json_output(false);
    return out;
  }

  ScopedTempDir dir_;
};

// The lower-case "b b1" checks that letter case matters neither in the command nor in the number.
TEST_F(LibrariesCommand, ListsTheLibrariesAndTheCommandsOfOne) {
  EXPECT_EQ(session("B\nB 123\nb b1\n"),
            "Z: 0B1 00100     1 (ROM)\n"
            "123 00200     2 DEMO\n"
            "Bibliothèques : 2\n"
            "Z: 123 00200     2 DEMO\n"
            "  000 00320 @FIRST\n"
            "  001 00340 @TWO\n"
            "2 commandes\n"
            "Z: 0B1 00100     1 (ROM)\n"
            "  000 00160\n"
            "1 commande\n"
            "Z: ");
}

// One case for each refusal: a valid number that no library has, one just above FFF, a word with
// no hexadecimal digit, and a second argument, which libraries_command itself does not look at.
TEST_F(LibrariesCommand, RefusesWhatIsNoLibrary) {
  EXPECT_EQ(session("B 7A\nB 1000\nB XYZ\nB 1 2\n"),
            "Z: Bibliothèque 07A inconnue\n"
            "Z: Erreur: 1000 n'est pas un numéro de bibliothèque (000 à FFF)\n"
            "Z: Erreur: XYZ n'est pas un numéro de bibliothèque (000 à FFF)\n"
            "Z: Erreur: 2 en trop, usage : B [num]\n"
            "Z: ");
}

// The built-in library's title is empty here, not "(ROM)", and the parts it lacks are null.
TEST_F(LibrariesCommand, RecordsUnderJson) {
  EXPECT_EQ(session("B\nB B1\n", false, true),
            "Z: {\"type\":\"library\",\"number\":\"0B1\",\"address\":\"00100\",\"object\":false,\"title\":\"\","
            "\"commands\":1,\"hash\":null,\"links\":\"00130\",\"messages\":null,\"config\":null}\n"
            "{\"type\":\"library\",\"number\":\"123\",\"address\":\"00200\",\"object\":true,\"title\":\"DEMO\","
            "\"commands\":2,\"hash\":\"00240\",\"links\":\"002C0\",\"messages\":null,\"config\":\"00300\"}\n"
            "Z: {\"type\":\"library\",\"number\":\"0B1\",\"address\":\"00100\",\"object\":false,\"title\":\"\","
            "\"commands\":1,\"hash\":null,\"links\":\"00130\",\"messages\":null,\"config\":null}\n"
            "{\"type\":\"command\",\"library\":\"0B1\",\"number\":\"000\",\"address\":\"00160\",\"name\":null}\n"
            "Z: ");
}

// ROMPTR shows its numbers in hexadecimal and XLIB in decimal: 0x123 is 291.
TEST_F(LibrariesCommand, RomPointerGivesItsCommandWithLabelsAndInRecords) {
  const std::string head = "Z: 00380  02D9D  ::\n";
  const std::string tail = "00390  0312B  ;\nZ: ";
  EXPECT_EQ(session("O CALLER\n"), head + "00385  02E92    ROMPTR 123 1 ( XLIB 291 1 )\n" + tail);
  EXPECT_EQ(session("O CALLER\n", true), head + "00385  02E92    ROMPTR 123 1 ( XLIB 291 1 )  --> 00340 @TWO\n" + tail);
  const std::string json = session("O 385\n", false, true);
  EXPECT_NE(json.find("\"target\":\"00340\",\"target_names\":[\"@TWO\"]"), std::string::npos) << json;
  // A command that no library holds: null, and nothing after the text.
  std::string digits = library_fixture_digits();
  // The object at 00385 has five digits of prologue, then three for the library and three for the
  // command, so the command number starts at 0038D, 13 after CALLER at 00380. Digits are stored
  // lowest first: "200" reads as 002.
  fixture_put(digits, FIXTURE_CALLER + 13, "200");
  // The change is made in a local copy of the digits, so the image must be opened again for the
  // commands to see it.
  open_rom_of(digits);
  EXPECT_EQ(session("O 385\n", true), "Z: 00385  02E92  ROMPTR 123 2 ( XLIB 291 2 )\nZ: ");
  EXPECT_NE(session("O 385\n", false, true).find("\"target\":null,\"target_names\":[]"), std::string::npos);
}

// The pattern T* finds @TWO as well, so a name matches with or without its mark.
TEST_F(LibrariesCommand, CommandNamesListedAndTypedAsAddresses) {
  EXPECT_EQ(session("N @*\nN T*\n"),
            "Z: 00320 @FIRST\n00340 @TWO\n2 entrées\n"
            "Z: 00340 @TWO\n1 entrée\n"
            "Z: ");
  // Marked or bare (no table has it), as D and O take an address.
  EXPECT_EQ(session("O @TWO\nO TWO\nO @NONE\n"),
            "Z: 00340  02D9D  ::\n00345  0312B  ;\n"
            "Z: 00340  02D9D  ::\n00345  0312B  ;\n"
            "Z: Symbole @NONE inconnu\n"
            "Z: ");
}

TEST_F(LibrariesCommand, CommandObjectsAreRootsOfTheFlow) {
  // The vectors are compared element by element, so the order counts too: the built-in library's
  // command, then the two of library 123.
  std::string digits;
  const FlowInputs inputs = flow_inputs_of(test_workspace(), digits);
  EXPECT_EQ(inputs.extra_roots, (std::vector<int32_t>{FIXTURE_BUILTIN_CMD, FIXTURE_FIRST, FIXTURE_TWO}));
}

}  // namespace
