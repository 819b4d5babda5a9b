#include <gtest/gtest.h>

#include <string>

#include "flow/flow_fixture.h"
#include "monitor/monitor.h"
#include "platform/console.h"
#include "tests/support/test_support.h"

namespace {

// The output of a whole session of the command loop on the given input.
std::string session(const std::string& input) {
  feed_input(input);
  start_capture();
  command_loop(Session{test_workspace()}, "Zarnik");
  return take_capture();
}

const char HELP[] =
    "D adr : désassemble\n"
    "M adr : affichage mémoire\n"
    "O adr : affichage objet\n"
    "R adr : affichage ROM\n"
    "S deb fin codes    : recherche d'une suite de codes hexa\n"
    "          \"chaine\" : ou d'une chaine ASCII entre deb et fin\n"
    "Q : quitte\n"
    "//: historique des 8 dernières commandes\n"
    "/ : ré-execution de la dernière commande\n"
    "? : aide\n"
    "  adr peut être une adresse hexa (ex: 679B)\n"
    "                ou un symbole (ex: SAVPTR)\n"
    "G adr : affichage graphique\n"
    "G adr fichier.png [échelle] : et écriture du graphique en PNG (échelle 1 à 16)\n"
    "X adr : références à adr (instructions et pointeurs)\n"
    "N motif : liste des symboles (motif avec * et ?, ex: SAV*)\n"
    "F adr : routine qui contient adr (analyse du flot)\n"
    "F : résumé de l'analyse du flot\n"
    "V adr : navigateur plein écran (? y donne les touches)\n"
    "L adr nom : nom de l'utilisateur pour adr (tapé nom ou ~nom)\n"
    "L adr : l'enlève ; L : liste des notes\n"
    "C adr texte : commentaire de adr ; C adr : l'enlève\n"
    "B : liste des bibliothèques ; B num : commandes de la bibliothèque num\n";

TEST(ParseHexAddress, Tokens) {
  struct Case {
    const char* token;
    int32_t value;
  };
  const Case cases[] = {
      {"679b", 0x679B},          {"ADD", 0xADD},           {"0", 0},
      {"7FFFFFFF", 0x7FFFFFFF},  {"123456789", 0x7FFFFFFF}, {"FFFFFFFFFFFF", 0x7FFFFFFF},
      {"000000000001", 1},       {"", -1},                  {"12G", -1},
      {"+12", -1},               {"\xC3\xA9", -1},          {"1 ", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.token);
    EXPECT_EQ(c.value, parse_hex_address(c.token));
  }
  // Eight digits from 8 up are no addresses: they come back negative.
  EXPECT_LT(parse_hex_address("80000000"), 0);
  EXPECT_LT(parse_hex_address("FFFFFFFF"), 0);
}

TEST(CommandLoop, HelpQuitAndPrompt) {
  EXPECT_EQ(std::string("Zarnik: ") + HELP + "Zarnik: ", session("? whatever\nQ\n"));
  EXPECT_EQ("Zarnik: ", session("quit now\n? never reached\n"));
  EXPECT_EQ("Zarnik: ", session("q\n"));
  // End of input ends the loop as Q does.
  EXPECT_EQ("Zarnik: Zarnik: ", session("\n"));
}

TEST(CommandLoop, UnknownCommandAndUnknownSymbol) {
  EXPECT_EQ("Zarnik: Erreur: commande inconnue\nZarnik: ", session("W 12\n"));
  EXPECT_EQ("Zarnik: Symbole zz inconnu\nZarnik: ", session("X zz\n"));
  // Values from 0x80000000 up are no numbers and go to the symbol lookup.
  EXPECT_EQ("Zarnik: Symbole 80000000 inconnu\nZarnik: ", session("x 80000000\n"));
  // Without an address token (also a line of blanks, or a tab as separator).
  EXPECT_EQ("Zarnik: Symbole  inconnu\nZarnik: ", session("D\n"));
  EXPECT_EQ("Zarnik: Symbole  inconnu\nZarnik: ", session("   \n"));
  EXPECT_EQ("Zarnik: Symbole  inconnu\nZarnik: ", session("D\t679B\n"));
  // Several blanks between the tokens, and a lower-case command.
  EXPECT_EQ("Zarnik: Erreur: commande inconnue\nZarnik: ", session("  z   679b  \n"));
}

TEST(CommandLoop, LongLinesAreRefusedAndNotStored) {
  std::string fits = "w " + std::string(79, '1');
  std::string too_long = "w " + std::string(80, '1');
  std::string out = session(fits + "\n" + too_long + "\n/\n");
  EXPECT_EQ(
      "Zarnik: Erreur: commande inconnue\n"
      "Zarnik: Erreur: ligne trop longue (81 caractères au plus)\n"
      "Zarnik: Erreur: commande inconnue\n"
      "Zarnik: ",
      out);
}

TEST(CommandLoop, HistorySlotsAndWrap) {
  // "/" before anything was stored recalls the empty slot: nothing runs.
  EXPECT_EQ("Zarnik: Zarnik: ", session("/\n"));

  EXPECT_EQ("Zarnik: Symbole k1 inconnu\nZarnik: \n\n\n\n\n\n\nx k1\nZarnik: ",
            session("x k1\n//\n"));

  // Nine lines: the ninth replaces the first; "/" and "//" lines are never
  // stored, and "/" re-runs the latest line however often it is typed.
  std::string input;
  for (int i = 1; i <= 9; ++i) input += "x n" + std::to_string(i) + "\n";
  input += "/\n/ ignored\n//\n";
  std::string out = session(input);
  std::string expected;
  for (int i = 1; i <= 9; ++i) expected += "Zarnik: Symbole n" + std::to_string(i) + " inconnu\n";
  expected += "Zarnik: Symbole n9 inconnu\n";
  expected += "Zarnik: Symbole n9 inconnu\n";
  expected += "Zarnik: x n2\nx n3\nx n4\nx n5\nx n6\nx n7\nx n8\nx n9\n";
  expected += "Zarnik: ";
  EXPECT_EQ(expected, out);
}

TEST(CommandLoop, HistoryKeepsTheLineAsTyped) {
  EXPECT_EQ("Zarnik: Erreur: commande inconnue\nZarnik: Erreur: commande inconnue\n"
            "Zarnik: \n\n\n\n\n\n\nz  679b\nZarnik: ",
            session("z  679b\n/\n//\n"));
}

// The labels of the flow analysis are addresses wherever a name is: for F,
// for D and its end; a label that the analysis does not give is unknown.
TEST(CommandLoop, FlowCommandAndTypedLabels) {
  ScopedTempDir dir;
  open_rom_of(flow_fixture_digits());
  load_entry_tables_of(FLOW_FIXTURE_SUPPORTED, FLOW_FIXTURE_UNSUPPORTED);
  EXPECT_EQ(
      "Zarnik: Routine SUB_00140 : 00140-00143, 1 instruction\n"
      "Appelée par : 1\n"
      "  00037  appel      SUB_00000+37\n"
      "Appelle : 0\n"
      "Sauts calculés : 1\n"
      "  00140\n"
      "Zarnik: 00060 01                 RTN\n"
      "00062 00                 RTNSXM\n"
      "Zarnik: Symbole L_00140 inconnu\n"
      "Zarnik: Pas de routine à 00160 : quartet inconnu\n"
      "Zarnik: Analyse du flot : 768 quartets\n"
      "Instructions atteintes : 26 (114 quartets, 14,8 %)\n"
      "Routines : 7\n"
      "Étiquettes : 6\n"
      "Objets RPL : 4 (51 quartets, 6,6 %)\n"
      "Bibliothèques : 0 (0 objets de commandes)\n"
      "Sauts calculés : 3\n"
      "Tables de sauts : 0\n"
      "Appels sans retour : 0\n"
      "Branches hors de l'image : 1\n"
      "Quartets inconnus : 74 (9,6 %)\n"
      "Remplissage de zéros : 529 quartets (68,9 %)\n"
      "Conflits : 1\n"
      "  00183 depuis 00187 : le milieu d'une instruction\n"
      "Zarnik: ",
      session("F SUB_00140\nD L_00060 L_00064\nD L_00140\nF VIAPC\nf\n"));
}

}  // namespace
