// The encoder of Saturn instructions, read off the decoder: every text the
// decoder can print, with its hexadecimal operands as slots, and the nibbles
// that print it. Nothing here is a table written by hand: Encoder runs
// decode_instruction over the opcode space once and keeps what it printed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// A hexadecimal operand of a form: where its digits lie in the instruction
// and how the printed value follows from them.
struct OperandSlot {
  int first = 0;          // the least significant nibble's place in the instruction
  int nibbles = 0;        // how many nibbles hold it
  int printed_digits = 0; // how many digits the decoder prints
  bool relative = false;  // printed as address + base + signed offset
  int32_t base = 0;       // relative only
};

// One text of the decoder, its hexadecimal operands written "#n" (n digits).
struct InstructionForm {
  std::string key;      // the tokens, one blank apart ("GOC #5", "A=A&B P")
  std::string nibbles;  // an encoding that prints it (the first the walk met)
  int length = 0;
  std::vector<OperandSlot> slots;
};

class Names;

// The names of no table and no note: the decoder's texts then hold every
// operand as a number.
const Names& no_names();

// An operand of a source text: a number written "#hex", or a symbol that
// the caller's resolver turns into an address.
using SymbolResolver = std::function<bool(std::string_view symbol, int64_t& value)>;

// A digit of a number: 0 to 9, A to F in either case.
bool is_hex_digit(char c);
// "#" and one or more such digits: a number as the listing writes it.
bool is_hex_token(std::string_view t);
// The value of such a token; beyond 16 digits, its last 16.
uint64_t hex_token_value(std::string_view t);

// The instruction text split at blanks; tokens keep their column (from 0).
struct TextToken {
  std::string_view text;
  int column;
};
std::vector<TextToken> split_tokens(std::string_view text);

// What went wrong with a text, and at which token.
struct EncodeError {
  // NEEDS_DIGITS: a symbol where the length would follow from the value
  // (LCHEX NAME), which the first pass does not know.
  enum Kind { NONE, UNKNOWN_MNEMONIC, UNKNOWN_OPERAND, NEEDS_DIGITS, UNKNOWN_SYMBOL, DOES_NOT_FIT, OUT_OF_RANGE };
  Kind kind = NONE;
  int token = 0;  // index into the tokens
  std::string detail;  // OUT_OF_RANGE: the offset, in decimal
};

// A text matched to its form: the form, and for each slot the token that
// gives its value.
struct MatchedText {
  const InstructionForm* form = nullptr;
  std::vector<int> slot_token;
};

class Encoder {
 public:
  // The encoder read off the decoder, made on first use.
  static const Encoder& instance();

  // The form of tokens (mnemonic first), without their values: the length
  // is known from it, so a first pass needs nothing else.
  bool match(const std::vector<TextToken>& tokens, MatchedText& matched, EncodeError& error) const;

  // The nibbles of a matched text at address, its symbols resolved.
  bool encode(const std::vector<TextToken>& tokens, const MatchedText& matched, int32_t address,
              const SymbolResolver& resolve, std::string& nibbles, EncodeError& error) const;

  // Whether text, encoded at address, gives exactly nibbles (the first
  // length digits of the window): what a writer of sources asks before it
  // writes an instruction as text rather than as nibble data. An encoding
  // may still depend on what follows it (GOTO to 5 nibbles on before a 0 is
  // NOP5), which only the assembled image shows.
  bool reencodes_exactly(std::string_view text, int32_t address, std::string_view nibbles,
                         const SymbolResolver& resolve) const;

  const std::vector<InstructionForm>& forms() const { return forms_; }

 private:
  Encoder();

  std::vector<InstructionForm> forms_;
  std::unordered_map<std::string, size_t> by_key_;
  // The keys with every slot written "#": the widths a symbol may take.
  std::unordered_map<std::string, std::vector<size_t>> by_wild_key_;
  // The keys' first tokens, first two tokens, and so on, with every slot
  // written "#": those of one token are the mnemonics.
  std::unordered_set<std::string> prefixes_;
};

// The key of a decoded text and the values of its hexadecimal operands.
std::string form_key(std::string_view text, std::vector<uint64_t>* values = nullptr);
// The key of a text's tokens, the values of its hexadecimal operands and
// which tokens they are (either may be nullptr).
std::string form_key(const std::vector<TextToken>& tokens, std::vector<uint64_t>* values, std::vector<int>* hex_tokens);
