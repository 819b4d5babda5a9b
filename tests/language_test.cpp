// The messages in English: under --lang en and under an English locale,
// with the build's catalog; and French wherever neither asks for English.
// The sessions of the transcripts are compared in both languages apart
// (tests/transcripts/*.en.out); these are the command line's texts and the
// wait of a listing on a terminal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/test_support.h"

namespace {

const std::string ZARNIK = ZARNIK_BINARY;
const std::string DUMP2ROM = DUMP2ROM_BINARY;
const std::string CATALOGS = std::string("ZARNIK_LOCALEDIR=") + ZARNIK_CATALOGS;

// The environments, each with the catalog at hand; the entries replace
// the test's own.
const Environment C_LOCALE = {CATALOGS, "LC_ALL=C", "LANGUAGE=en", "LANG=", "LC_MESSAGES="};
const Environment ENGLISH_LOCALE = {CATALOGS, "LC_ALL=", "LANGUAGE=", "LC_MESSAGES=", "LANG=en_US.UTF-8"};

struct Case {
  const char* what;
  std::string program;
  std::vector<std::string> args;
  Environment env;
  int status;
  const char* output;  // the start of standard output
  const char* errors;  // the start of standard error
};

TEST(Language, CommandLineTextsFollowTheLocaleAndLang) {
  ScopedTempDir dir;
  const Case cases[] = {
      {"help, --lang en", ZARNIK, {"--lang", "en", "--help"}, C_LOCALE, 0,
       "Usage: zarnik [/letter] [-l]\n       zarnik [/letter] [-l] [PATH] [-e COMMAND]...", ""},
      {"help, English locale", ZARNIK, {"-h"}, ENGLISH_LOCALE, 0, "Usage: zarnik [/letter] [-l]\n", ""},
      // Tried where it was built, the program finds the catalog beside it.
      {"help, --lang en, no catalog named", ZARNIK, {"--lang", "en", "--help"},
       {"ZARNIK_LOCALEDIR=", "LC_ALL=C", "LANGUAGE=", "LANG=", "LC_MESSAGES="}, 0, "Usage: zarnik [/letter] [-l]\n", ""},
      {"help, C locale", ZARNIK, {"--help"}, C_LOCALE, 0, "Usage : zarnik [/lettre] [-l]\n", ""},
      {"--lang fr over an English locale", ZARNIK, {"--help", "--lang", "fr"}, ENGLISH_LOCALE, 0,
       "Usage : zarnik [/lettre] [-l]\n", ""},
      // --lang holds for the failures before it on the line too.
      {"usage error", ZARNIK, {"-x", "--lang", "en"}, C_LOCALE, 2, "",
       "zarnik: unknown option -x\nUsage: zarnik [/letter] [-l]\n"},
      {"a value of -e is no --lang", ZARNIK, {"-e", "--lang", "-x"}, ENGLISH_LOCALE, 2, "",
       "zarnik: unknown option -x\nUsage: zarnik"},
      {"a value of --notes is no --lang", ZARNIK, {"--notes", "--lang", "-x"}, ENGLISH_LOCALE, 2, "",
       "zarnik: unknown option -x\nUsage: zarnik"},
      // The word typed is quoted, so that a word of the sentence reads as one.
      {"unknown language", ZARNIK, {"--lang", "de"}, ENGLISH_LOCALE, 2, "",
       "zarnik: unknown language \"de\" (en or fr)\nUsage: zarnik"},
      {"unknown language, C locale", ZARNIK, {"--lang", "de"}, C_LOCALE, 2, "",
       "zarnik: langue \u00ab de \u00bb inconnue (en ou fr)\nUsage : zarnik"},
      {"--lang without its value", ZARNIK, {"--lang"}, C_LOCALE, 2, "",
       "zarnik: --lang sans argument\nUsage : zarnik"},
      {"missing image", ZARNIK, {"--lang", "en", "-e", "D 0"}, C_LOCALE, 1, "",
       "error: file ROM48.BIN not found (2)\n"},
      {"missing image, English locale", ZARNIK, {"/R"}, ENGLISH_LOCALE, 1,
       "Zarnik V2.1\nerror: file ROM48R.BIN not found (2)\n", ""},
      {"an image that is a device", ZARNIK, {"--lang", "en", "/dev/null", "-e", "D 0"}, C_LOCALE, 1, "",
       "error: /dev/null is not a ROM image: it is a device\n"},
      {"an image that is a device, C locale", ZARNIK, {"/dev/null", "-e", "D 0"}, C_LOCALE, 1, "",
       "Erreur: /dev/null n'est pas une image ROM : c'est un p\u00e9riph\u00e9rique\n"},
      {"dump2rom, English locale", DUMP2ROM, {"only-one"}, ENGLISH_LOCALE, 2,
       "error: not enough arguments\nUsage: dump2rom dump image\n", ""},
      {"dump2rom help", DUMP2ROM, {"--help"}, ENGLISH_LOCALE, 0, "Usage: dump2rom dump image\n", ""},
      {"dump2rom, C locale", DUMP2ROM, {"d.txt", "ROM48.BIN"}, C_LOCALE, 1,
       "erreur: fichier d.txt non trouvé\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunResult r = run_program(c.program, c.args, "", c.env);
    EXPECT_EQ(c.status, r.status);
    EXPECT_EQ(0u, r.output.find(c.output)) << r.output;
    EXPECT_EQ(0u, r.errors.find(c.errors)) << r.errors;
    if (c.output[0] == '\0') {
      EXPECT_EQ("", r.output);
    }
    if (c.errors[0] == '\0') {
      EXPECT_EQ("", r.errors);
    }
  }
}

// The wait between pages shows its hint in the language of the messages,
// and the plural of a count follows that language's rules (in English 0
// takes it). An address beyond the image has no references.
TEST(Language, PageWaitAndCountsOnATerminal) {
  struct TerminalCase {
    const char* what;
    std::vector<std::string> args;
    Environment env;
    const char* hint;
    const char* counts;
  };
  const TerminalCase cases[] = {
      {"C locale", {}, C_LOCALE, " Entr\u00e9e, Espace : page suivante   \u00c9chap, q : fin ",
       "0 r\u00e9f\u00e9rence : 0 dans le code, 0 pointeur, 0 non prouv\u00e9e (?)\r\n"},
      {"--lang en", {"--lang", "en"}, C_LOCALE, " Enter, Space: next page   Esc, q: end ",
       "0 references: 0 in code, 0 pointers, 0 unproven (?)\r\n"},
      {"English locale", {}, ENGLISH_LOCALE, " Enter, Space: next page   Esc, q: end ",
       "0 references: 0 in code, 0 pointers, 0 unproven (?)\r\n"},
  };
  ScopedTempDir dir;
  write_file("ROM48.BIN", rom_bytes_of(std::string(200, '0')));
  for (const TerminalCase& c : cases) {
    SCOPED_TRACE(c.what);
    Terminal t(ZARNIK, c.args, c.env);
    ASSERT_TRUE(t.wait_for("Zarnik: "));
    t.type("D 0\r");
    ASSERT_TRUE(t.wait_for(std::string("\x1b[7m") + c.hint + "\x1b[m"));
    t.type("q");
    ASSERT_TRUE(t.wait_for("Zarnik: "));
    t.type("X FFFFF\r");
    ASSERT_TRUE(t.wait_for(c.counts));
    t.type("Q\r");
    EXPECT_EQ(0, t.finish());
  }
}

}  // namespace
