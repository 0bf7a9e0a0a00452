#pragma once
// The viewer's command line: the file to show, the help topic number and "/" with the
// parameter-set digit, separated by blanks; a token in double quotes may hold blanks.
#include <string>
#include <vector>

#include "base/mycstring.h"

// The help topic of a viewer started without a usable topic number.
inline constexpr int kViewerDefaultHelpTopic = 3841;

// Token n (counted from 1) of `text`. Tokens are separated by blanks (character 32 only). A
// token that begins with a double quote runs to the next double quote, the quotes not
// included (an unclosed one runs to the end of the text), and the next token begins right
// after the closing quote. A missing token, or a quote that is the last character, gives "".
MyCString GetCommandLineToken(const MyCString& text, int n);

// The help topic of the frame: the number in the topic token, or 3841 when it is 0 or less.
int ViewerHelpTopic(const MyCString& topicToken);
// The parameter set of a token of exactly two characters that begins with '/' (its second
// character read as a number); 0 for any other token.
int ViewerParSetToken(const MyCString& token);

// The arguments a program got, joined into one command line for GetCommandLineToken: an
// argument that holds a blank, or is empty, is put in double quotes.
MyCString JoinCommandLine(const std::vector<std::string>& arguments);

struct ViewerCommandLine {
  MyCString file;       // token 1
  MyCString topicText;  // token 2, unchanged
  int helpTopic = 0;    // from token 2 (3841 when none)
  int parSet = 0;       // from token 3; used only in the window title
};
ViewerCommandLine ParseViewerCommandLine(const MyCString& text);
