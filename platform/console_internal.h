// What the line editor shares with the console's input layer.
#pragma once

enum InputWait { INPUT_BYTE, INPUT_END, INPUT_SIGNAL };

// Waits until a byte is pending (INPUT_BYTE), the input has ended, or a
// signal wants the reader's attention (an interrupt, a continue, a resize).
InputWait wait_for_input();
// The next pending byte; only after INPUT_BYTE.
int take_input_byte();

// Each true once per signal.
bool take_interrupt();
bool take_continued();
bool take_resized();

// Around a read by the line editor, which sets the terminal its own way;
// first: only the line mode, set before the editor is made so that it
// learns the terminal's settings from it.
void enter_editor_mode(bool first);
void leave_editor_mode();
