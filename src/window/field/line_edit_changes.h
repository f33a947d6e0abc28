// Where the platform's line edit changed from one Qt release to the next: the display field
// edits and paints as the line edit of the Qt it runs on, whichever it was built with. Each
// change is as Qt 6.8 has it and Qt 6.4 did not; releases between them count as 6.4.
#pragma once

struct line_edit_changes {
    // Ctrl+Delete and Ctrl+Backspace with text selected delete the selection. Qt 6.4 moved the
    // cursor a word from where it was, marking, and deleted what was selected then, Ctrl+Delete
    // the next character where nothing was.
    bool word_delete_takes_selection;
    // The object replacement character (U+FFFC) is drawn as the font draws it, where Qt 6.4 showed
    // it as a space, as control characters still are.
    bool object_replacement_shown;
};

// The changes of the Qt the program runs on, from its version.
const line_edit_changes& running_line_edit();
