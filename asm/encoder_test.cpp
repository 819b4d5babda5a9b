// The encoder against the decoder it was read off: every form the decoder
// prints, with each nibble of it varied, must assemble back to its nibbles,
// except where the text is shared by several encodings (listed below).
#include "asm/encoder.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "disasm/disasm.h"
#include "rom/rom.h"
#include "tests/support/test_support.h"

namespace {

// Why a text printed by several encodings gives back only one of them: a
// field selector of 8 to E prints " ?", an unused register or operation
// "???", RSI's fifth nibble other than 0 "RSI???", and a memory transfer
// of the field A or B has a 3-nibble form (14x) and a 4-nibble one (15xF,
// 15x6) that print alike; the encoder gives the first.
bool shared_by_design(const std::string& key) {
  std::vector<TextToken> tokens = split_tokens(key);
  for (const TextToken& t : tokens)
    if (t.text == "?" || t.text.find("???") != std::string_view::npos) return true;
  return tokens.size() == 2 && tokens[0].text.find("DAT") != std::string_view::npos &&
         (tokens[1].text == "A" || tokens[1].text == "B");
}

std::string decode_text_of(const std::string& window, int32_t address, int* length) {
  std::string text;
  *length = decode_instruction(test_workspace().names(), address, window.c_str(), text);
  return text;
}

}  // namespace

// Every instance the walk can reach: each form's nibbles with every nibble
// varied, decoded at two addresses; the text assembles at that address into
// the same nibbles unless it is one of the shared texts.
TEST(Encoder, EveryDecodedFormAssemblesBackToItsNibbles) {
  const Encoder& encoder = Encoder::instance();
  ASSERT_GT(encoder.forms().size(), 1000u);
  std::map<std::string, std::string> shared;  // key -> an encoding not given back
  long checked = 0;
  for (const InstructionForm& form : encoder.forms()) {
    for (int place = 0; place < form.length; ++place) {
      for (int v = 0; v < 16; ++v) {
        std::string window = form.nibbles + std::string(WINDOW_NIBBLES - form.nibbles.size(), '0');
        window[static_cast<size_t>(place)] = hex_char(v);
        for (int32_t address : {0x00000, 0x7FFF0, 0xFFFF8}) {
          int length = 0;
          std::string text = decode_text_of(window, address, &length);
          std::string nibbles = window.substr(0, static_cast<size_t>(length));
          ++checked;
          if (encoder.reencodes_exactly(text, address, nibbles, nullptr)) continue;
          std::string key = form_key(text);
          shared.emplace(key, nibbles);
          EXPECT_TRUE(shared_by_design(key)) << "\"" << text << "\" from " << nibbles << " at " << address;
        }
      }
    }
  }
  // The shared texts exist, so the check above could fail.
  EXPECT_TRUE(shared.count("???"));
  EXPECT_TRUE(shared.count("A=A&B ?"));
  EXPECT_TRUE(shared.count("RSI???"));
  EXPECT_TRUE(shared.count("DAT0=A A"));
  EXPECT_GT(checked, 100000);
}

// The forms whose operands the walk could not place would assemble to
// their first encoding whatever the operand: none may be left.
TEST(Encoder, EverySlotHasItsNibbles) {
  for (const InstructionForm& form : Encoder::instance().forms())
    for (const OperandSlot& slot : form.slots) {
      EXPECT_GT(slot.nibbles, 0) << form.key;
      EXPECT_LE(slot.first + slot.nibbles, form.length) << form.key;
    }
}

// A mnemonic is a key's first token, and the match takes a text's first
// token for one: no form may begin with a number.
TEST(Encoder, EveryFormBeginsWithAMnemonic) {
  for (const InstructionForm& form : Encoder::instance().forms()) {
    std::vector<TextToken> tokens = split_tokens(form.key);
    ASSERT_FALSE(tokens.empty());
    EXPECT_NE('#', tokens[0].text[0]) << form.key;
  }
}

// The source's texts: names in slots, short numbers, and every kind of
// refusal at the token that causes it.
TEST(Encoder, TextsWithSymbolsAndTheirErrors) {
  const Encoder& encoder = Encoder::instance();
  SymbolResolver resolve = [](std::string_view s, int64_t& v) {
    if (s == "=SAVPTR") return v = 0x0679B, true;
    if (s == "NEAR") return v = 0x00110, true;
    if (s == "FAR") return v = 0x50000, true;
    return false;
  };
  struct Case {
    const char* text;
    int32_t address;
    const char* nibbles;  // "" for an error
    EncodeError::Kind error;
    int token;
  } CASES[] = {
      {"GOSBVL =SAVPTR", 0x100, "8FB9760", EncodeError::NONE, 0},
      {"LC(5)  =SAVPTR", 0x100, "34B9760", EncodeError::NONE, 0},
      {"GOC    NEAR", 0x100, "4F0", EncodeError::NONE, 0},
      {"GOTO   #00105", 0x100, "6400", EncodeError::NONE, 0},
      {"GOSUB  NEAR", 0x100, "7C00", EncodeError::NONE, 0},
      {"?A=B   A / GOYES NEAR", 0x100, "8A0D0", EncodeError::NONE, 0},
      {"D0=(2) #5", 0x100, "1950", EncodeError::NONE, 0},
      {"LCHEX  #0012", 0x100, "332100", EncodeError::NONE, 0},
      {"A=A+B  WP", 0x100, "A10", EncodeError::NONE, 0},
      {"P=     7", 0x100, "27", EncodeError::NONE, 0},
      {"FOO    A", 0x100, "", EncodeError::UNKNOWN_MNEMONIC, 0},
      {"A=A+B  Q", 0x100, "", EncodeError::UNKNOWN_OPERAND, 1},
      {"P=     16", 0x100, "", EncodeError::UNKNOWN_OPERAND, 1},
      {"?A=B   A / GOYES", 0x100, "", EncodeError::UNKNOWN_OPERAND, 4},
      {"GOC    FAR", 0x100, "", EncodeError::OUT_OF_RANGE, 1},
      {"GOTO   NOWHERE", 0x100, "", EncodeError::UNKNOWN_SYMBOL, 1},
      {"D0=(2) #", 0x100, "", EncodeError::UNKNOWN_SYMBOL, 1},
      {"D0=(2) #123", 0x100, "", EncodeError::DOES_NOT_FIT, 1},
      {"D0=(2) NEAR", 0x100, "", EncodeError::DOES_NOT_FIT, 1},
      {"LCHEX  NEAR", 0x100, "", EncodeError::NEEDS_DIGITS, 1},
  };
  for (const Case& c : CASES) {
    SCOPED_TRACE(c.text);
    std::vector<TextToken> tokens = split_tokens(c.text);
    MatchedText matched;
    EncodeError error;
    std::string nibbles;
    bool ok = encoder.match(tokens, matched, error) &&
              encoder.encode(tokens, matched, c.address, resolve, nibbles, error);
    EXPECT_EQ(c.error, error.kind);
    if (c.error == EncodeError::NONE) {
      EXPECT_TRUE(ok);
      EXPECT_EQ(c.nibbles, nibbles);
    } else {
      EXPECT_FALSE(ok);
      EXPECT_EQ(c.token, error.token);
    }
  }
}
