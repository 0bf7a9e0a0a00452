#pragma once
// The string table rows of the button captions many windows share (the caption with its '&'
// letter, as the windows show it).
inline constexpr int kOkCaption = 6329;
inline constexpr int kCancelCaption = 6300;
inline constexpr int kCloseCaption = 6309;
inline constexpr int kHelpCaption = 6317;
inline constexpr int kBrowseCaption = 6311;
inline constexpr int kSettingsCaption = 6314;
