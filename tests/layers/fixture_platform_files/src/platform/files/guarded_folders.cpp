// Passes path, mode, owner and group on to platform::SetOwnerAndModeAt.
BOOL SetOwnerAndModeOf(const std::string& p, unsigned m, long o, long g) { return platform::SetOwnerAndModeAt(0, p, m, o, g); }
