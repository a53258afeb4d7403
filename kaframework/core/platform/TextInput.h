#pragma once
// Typing into the game: the text field that has focus receives the characters the player types, the backspace and
// the return key. The platform's shell starts its text input (the desktop's input methods included) while some
// receiver has focus and stops it otherwise; without focus Backspace stays the back button. Main thread only.

#include <string>

namespace KaNative {

class TextInputReceiver {
public:
    virtual ~TextInputReceiver() = default;
    // Text the player typed or an input method committed: UTF-8, one or more characters.
    virtual void insertText(const std::string& utf8) = 0;
    // Backspace: the character before the caret goes.
    virtual void deleteBackward() = 0;
    // The return key.
    virtual void insertNewline() = 0;
};

namespace TextInput {

// The receiver with focus (not owned; it resigns before it goes); null = none. A process-wide hook.
TextInputReceiver* focused();
// Gives receiver the focus (null: nobody has it).
void setFocus(TextInputReceiver* receiver);
// Takes the focus away only when receiver has it.
void resign(TextInputReceiver* receiver);

} // namespace TextInput

} // namespace KaNative
