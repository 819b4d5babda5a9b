// Escape sequences decoded as one key (ESC [ is CSI, ESC O is SS3):
//   CSI A / B / C / D, SS3 A / B / C / D     arrows up, down, right, left
//   CSI H, SS3 H, CSI 1 ~, CSI 7 ~            Home
//   CSI F, SS3 F, CSI 4 ~, CSI 8 ~            End
//   CSI 5 ~ / CSI 6 ~                         PgUp / PgDn
//   CSI 1 ; 3 D / C, ESC CSI D / C, ESC SS3 D / C
//                       Alt-Left / Alt-Right, in full-screen displays only
//   CSI 2 ~ / CSI 3 ~                         Insert / Delete
//   SS3 P..S, CSI n ~ (F-keys), anything else KEY_OTHER
// A lone ESC is told from the start of a sequence by a short wait for the
// byte that would follow it.
#include "platform/keys.h"

namespace {

// The modifier parameter of Alt.
constexpr int MODIFIER_ALT = 3;

int key_of_final(int final_byte, int param, int modifier, bool screen_keys) {
  bool alt = screen_keys && modifier == MODIFIER_ALT;
  switch (final_byte) {
    case 'A': return KEY_UP;
    case 'B': return KEY_DOWN;
    case 'C': return alt ? static_cast<int>(KEY_ALT_RIGHT) : static_cast<int>(KEY_RIGHT);
    case 'D': return alt ? static_cast<int>(KEY_ALT_LEFT) : static_cast<int>(KEY_LEFT);
    case 'H': return KEY_HOME;
    case 'F': return KEY_END;
    case '~':
      switch (param) {
        case 1: case 7: return KEY_HOME;
        case 4: case 8: return KEY_END;
        case 2: return KEY_INSERT;
        case 3: return KEY_DELETE;
        case 5: return KEY_PGUP;
        case 6: return KEY_PGDN;
        default: return KEY_OTHER;
      }
    default: return KEY_OTHER;
  }
}

// What follows an ESC from a terminal. screen_keys: read by a full-screen
// display; the other readers keep taking Alt-Left and Alt-Right for the
// arrows, as they always have.
int decode_escape(ByteSource& in, bool screen_keys) {
  int c = in.next_within(screen_keys ? SCREEN_SEQUENCE_WAIT_MS : SEQUENCE_WAIT_MS);
  if (c < 0) return KEY_ESC;
  if (c == '[') {
    // CSI: parameters and intermediates up to a final byte 0x40 to 0x7E.
    int param = 0;
    int modifier = 0;
    int params_seen = 1;
    for (;;) {
      int b = in.next_within(SEQUENCE_WAIT_MS);
      if (b < 0) return KEY_OTHER;
      if (b >= '0' && b <= '9') {
        int& value = params_seen == 1 ? param : modifier;
        if (params_seen <= 2 && value < 1000) value = value * 10 + (b - '0');
      } else if (b == ';') {
        ++params_seen;
      } else if (b >= 0x40 && b <= 0x7E) {
        return key_of_final(b, param, modifier, screen_keys);
      } else if (b < 0x20 || b > 0x3F) {
        // Not part of a sequence: give it back.
        in.give_back(static_cast<unsigned char>(b));
        return KEY_OTHER;
      }
    }
  }
  if (c == 0x1B && screen_keys && (in.ahead(0) == '[' || in.ahead(0) == 'O') &&
      (in.ahead(1) == 'C' || in.ahead(1) == 'D')) {
    // Alt with an arrow as the terminals that send Alt as an ESC before
    // the key send it.
    in.next_within(0);
    return in.next_within(0) == 'C' ? static_cast<int>(KEY_ALT_RIGHT) : static_cast<int>(KEY_ALT_LEFT);
  }
  if (c == 'O') {
    // SS3 carries the same final letters as CSI without parameters.
    int b = in.next_within(SEQUENCE_WAIT_MS);
    return b < 0 || b == '~' ? KEY_OTHER : key_of_final(b, 0, 0, false);
  }
  // ESC followed by an ordinary key: the Esc counts, the key comes next.
  in.give_back(static_cast<unsigned char>(c));
  return KEY_ESC;
}

}  // namespace

int decode_key(int first, ByteSource& rest, KeyReader reader) {
  if (first == '\r' || first == '\n') return KEY_ENTER;
  if (first != KEY_ESC || reader == KEYS_PIPED) return first;
  return decode_escape(rest, reader == KEYS_SCREEN);
}
